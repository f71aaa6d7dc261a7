/*
 * Reads the list of layout families, checks it against the layouts already loaded and writes each
 * family's index, opening stage and armour into its layouts. It indexes the layouts by name, walks
 * the families in file order, then checks that no layout was left out and that the first normal
 * and bonus stages have something to play. Layouts are changed in place along the way, so a throw
 * halfway leaves the earlier ones already filled in.
 */
#include "content/layout_families.h"

#include <map>

#include "content/balance.h"
#include "content/balance_reader.h"
#include "content/idle_scene.h"

namespace brickfield {

namespace {

constexpr int kMaxUnlockStage = 1000000;

}  // namespace

std::vector<LayoutFamily> ReadLayoutFamilies(const std::filesystem::path& file,
                                             const Balance& balance,
                                             std::vector<NamedLayout>& normal,
                                             std::vector<NamedLayout>& bonus) {
  // The overload with an error code does not throw; a path that cannot be examined counts as a
  // missing file.
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return {};
  const std::string where = file.string();
  // Always throws, so code after a failed check can rely on what was checked. An empty field name
  // leaves out the field part of the message.
  auto fail = [&](const std::string& field, const std::string& problem) {
    throw ContentError(where + ": " + (field.empty() ? "" : "field '" + field + "': ") + problem);
  };

  // Points into the caller's vectors, which must not grow while this map is in use. Normal and
  // bonus layouts share one set of names.
  std::map<std::string, NamedLayout*, std::less<>> byName;
  for (auto* list : {&normal, &bonus})
    for (NamedLayout& l : *list) byName[l.name] = &l;
  // Layout name to family name. It catches a layout listed twice and, at the end, shows which ones
  // no family took.
  std::map<std::string, std::string, std::less<>> familyOf;

  std::vector<LayoutFamily> families;
  try {
    const nlohmann::json root = BalanceReader::ParseFile(file);
    BalanceReader r(root, where, "");
    std::vector<BalanceReader> entries = r.Objects("families", 1);
    const int tiers = static_cast<int>(balance.tiers.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      BalanceReader& e = entries[i];
      const std::string at = "families[" + std::to_string(i) + "]";
      LayoutFamily f;
      f.name = e.String("name");
      if (f.name.empty()) fail(at + ".name", "is empty");
      f.unlockStage = e.Int("unlockStage", 0, kMaxUnlockStage);
      if (e.Has("armourTier")) f.armourTier = e.Int("armourTier", 1, tiers);
      const std::vector<std::string> layouts = e.Strings("layouts", 1);
      e.Finish();

      if (i == 0 && f.unlockStage != 0)
        fail(at + ".unlockStage",
             "the first family must open at stage 0, not " + std::to_string(f.unlockStage));
      // Equal stages fail too: 0, 20, 20 stops at the third family. The test of i comes first
      // because families is still empty for the first entry.
      if (i > 0 && f.unlockStage <= families.back().unlockStage)
        fail(at + ".unlockStage", std::to_string(f.unlockStage) + " is not after the " +
                                      std::to_string(families.back().unlockStage) + " of '" +
                                      families.back().name +
                                      "' (families are listed by rising unlock stage)");
      // Tiers count from 1 and the table from 0: armourTier 3 reads the first damage value of
      // tiers[2]. The reader has already limited the tier to the table's size.
      if (f.armourTier > 0)
        f.armour = balance.tiers[static_cast<std::size_t>(f.armourTier - 1)].damage[0];

      for (const std::string& name : layouts) {
        auto it = byName.find(name);
        if (it == byName.end())
          fail(at + ".layouts", "'" + name + "' is not a layout in " + file.parent_path().string() +
                                    " (normal_*.txt or bonus_*.txt)");
        if (auto seen = familyOf.find(name); seen != familyOf.end())
          fail(at + ".layouts", "'" + name + "' is already in family '" + seen->second + "'");
        // Recorded at once, so a name repeated within the same family is caught as well.
        familyOf[name] = f.name;
        NamedLayout& l = *it->second;
        if (l.layout.HasArmour() && f.armourTier == 0)
          fail(at + ".layouts", "'" + name + "' has armoured blocks ('A') but family '" + f.name +
                                    "' sets no armourTier");
        // The family is appended only after this loop, so the current size is the index it is
        // about to get.
        l.family = static_cast<int>(families.size());
        l.openFrom = f.unlockStage;
        l.armour = f.armour;
      }
      families.push_back(std::move(f));
    }
    r.Finish();
  } catch (const BalanceError& e) {
    // Reader errors leave as ContentError with their text unchanged, the same type that the checks
    // here throw.
    throw ContentError(e.what());
  }

  for (const auto& [name, layout] : byName)
    if (!familyOf.contains(name)) fail("", "layout '" + name + "' is in no family");
  // Stage 0 plays a normal layout and stage 10 a bonus one: both must be open by then.
  auto openBy = [](const std::vector<NamedLayout>& list, int stage) {
    for (const NamedLayout& l : list)
      if (l.openFrom <= stage) return true;
    return false;
  };
  // Only the first family can open at stage 0, since the later ones must open after it; that is
  // why the message names families[0].
  if (!openBy(normal, 0)) fail("families[0].layouts", "holds no normal layout (stage 0 needs one)");
  if (!openBy(bonus, 10))
    fail("families", "no bonus layout opens by stage 10 (the first bonus stage needs one)");
  return families;
}

}  // namespace brickfield
