#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace brickfield {

/// A map with a bound on its entries; the least recently used goes first.
template <class V>
class LruCache {
 public:
  /// Called on an entry as it leaves, evicted or cleared.
  using Release = std::function<void(V&)>;
  LruCache(std::size_t capacity, Release release)
      : capacity_(std::max<std::size_t>(1, capacity)), release_(std::move(release)) {}
  LruCache(const LruCache&) = delete;
  LruCache& operator=(const LruCache&) = delete;
  ~LruCache() { Clear(); }

  V* Find(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    items_.splice(items_.begin(), items_, it->second);
    return &it->second->second;
  }
  V& Insert(const std::string& key, V value) {
    while (items_.size() >= capacity_) {
      auto& last = items_.back();
      if (release_) release_(last.second);
      index_.erase(last.first);
      items_.pop_back();
    }
    items_.emplace_front(key, std::move(value));
    index_[key] = items_.begin();
    return items_.front().second;
  }
  void Clear() {
    if (release_)
      for (auto& [key, value] : items_) release_(value);
    items_.clear();
    index_.clear();
  }
  std::size_t size() const { return items_.size(); }

 private:
  std::size_t capacity_;
  Release release_;
  std::list<std::pair<std::string, V>> items_;
  std::unordered_map<std::string, typename std::list<std::pair<std::string, V>>::iterator> index_;
};

/// Appends the bytes of each value: a cache key that needs no formatting.
template <class... T>
void AppendRaw(std::string& key, const T&... values) {
  (key.append(reinterpret_cast<const char*>(&values), sizeof values), ...);
}

}  // namespace brickfield
