#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brickfield {

class Engine;
class Log;
class PrefStore;
class SaveStore;
class AnalyticsSink;

/// A data asset: one named instance for the whole run of the app, outside every scene.
/// A scene reload keeps it and its in-memory values.
class Asset {
 public:
  virtual ~Asset() = default;
  const std::string& name() const { return name_; }
  Engine& engine() const { return *engine_; }
  PrefStore& prefs() const;
  SaveStore& saves() const;
  Log& log() const;

 private:
  friend class Assets;
  std::string name_;
  Engine* engine_ = nullptr;
};

/// The registry of data assets, made once per run.
class Assets {
 public:
  explicit Assets(Engine& engine) : engine_(engine) {}
  Assets(const Assets&) = delete;
  Assets& operator=(const Assets&) = delete;

  /// Creates an asset; a second asset of the same name is an error of the content.
  template <class T, class... A>
  T& Create(std::string name, A&&... args) {
    if (byName_.count(name)) throw std::invalid_argument("duplicate asset name: " + name);
    auto a = std::make_unique<T>(std::forward<A>(args)...);
    a->name_ = name;
    a->engine_ = &engine_;
    T& ref = *a;
    byName_.emplace(std::move(name), a.get());
    all_.push_back(std::move(a));
    return ref;
  }
  template <class T>
  T* Find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : dynamic_cast<T*>(it->second);
  }
  template <class T>
  T& Get(std::string_view name) const {
    if (T* t = Find<T>(name)) return *t;
    throw std::out_of_range("no asset named " + std::string(name));
  }
  template <class T>
  std::vector<T*> All() const {
    std::vector<T*> out;
    for (const auto& a : all_)
      if (auto* t = dynamic_cast<T*>(a.get())) out.push_back(t);
    return out;
  }
  std::size_t size() const { return all_.size(); }

 private:
  Engine& engine_;
  std::vector<std::unique_ptr<Asset>> all_;
  std::unordered_map<std::string, Asset*> byName_;
};

}  // namespace brickfield
