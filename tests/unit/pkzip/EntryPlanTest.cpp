// The plan of an update on its own, from old entries and files to the steps of the
// new archive: entries kept at their places, files replacing the entries of their
// DOS name at the first one's place, new files after them all in the order of
// their names' bytes, and the names the old archive held more than once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pkzip/EntryPlan.h"
#include "pkzip/PackList.h"
#include "pkzip/WorkRecords.h"
#include "tests/support/TempTree.h"

namespace {

using pkzip::OldEntry;

struct OldName {
  const char* name;
  std::uint32_t modified;
};

struct PlanCase {
  const char* what;
  std::vector<OldName> old;  // the directory's entries, in its order
  std::vector<pkzip::FileToPack> files;
  std::vector<std::string> steps;       // as shown()
  std::vector<std::string> duplicates;  // as shown()
};

// Every field of an old entry distinct, so that one lost or moved on its way
// through the plan's lists shows.
OldEntry entryAt(std::uint64_t index, std::uint32_t modified) {
  return {index,    1000 + 50 * index,         46 + static_cast<std::uint32_t>(index),
          modified, (1u << 20) + 4096 * index, 300 + index};
}

// The entries handed over last first: the plan must not rely on their order.
pkzip::OldEntries oldEntries(const std::vector<OldName>& old) {
  return [&old](const pkzip::OldEntrySink& sink) {
    for (std::size_t i = old.size(); i-- > 0;) sink(entryAt(i, old[i].modified), old[i].name);
    return pkzip::Outcome();
  };
}

// "keep NAME#i", "add NAME", "replace NAME over OLD#i" (the first file of a name,
// which keeps that entry should it fail) or "replace NAME" (the next ones).
std::string shown(const pkzip::Step& step, const std::vector<OldName>& old) {
  std::string kept;
  if (step.hasOld) {
    EXPECT_LT(step.old.index, old.size());
    if (step.old.index >= old.size()) return "no such entry";
    EXPECT_EQ(step.old, entryAt(step.old.index, old[step.old.index].modified));
    kept = old[step.old.index].name + ("#" + std::to_string(step.old.index));
  }
  if (!step.hasFile) return "keep " + kept;
  if (!step.replaces) return (step.hasOld ? "add? " : "add ") + step.file.name;
  return "replace " + step.file.name + (step.hasOld ? " over " + kept : "");
}

std::string shown(const pkzip::Duplicate& name) {
  return name.name + " x" + std::to_string(name.count) + (name.replaced ? " replaced" : " kept");
}

class EntryPlanTest : public ::testing::Test {
 protected:
  kvtest::TempTree tree;
};

TEST_F(EntryPlanTest, PlansKeptReplacedAddedAndDuplicateEntries) {
  const PlanCase cases[] = {
      {"no old archive: every file added, in the order of its name's bytes",
       {},
       {{"a", 1}, {"C", 2}, {"B", 3}, {"c", 4}},
       {"add B", "add C", "add a", "add c"},
       {}},
      {"no files: every entry kept where it stood",
       {{"Z.TXT", 1}, {"A.TXT", 1}, {"M.TXT", 1}},
       {},
       {"keep Z.TXT#0", "keep A.TXT#1", "keep M.TXT#2"},
       {}},
      {"a file takes the place of the entry of its name, whatever the case; new ones follow",
       {{"ONE.TXT", 1}, {"TWO.TXT", 1}, {"THREE.TXT", 1}},
       {{"two.txt", 5}, {"ZERO.TXT", 6}, {"AAA", 7}},
       {"keep ONE.TXT#0", "replace two.txt over TWO.TXT#1", "keep THREE.TXT#2", "add AAA",
        "add ZERO.TXT"},
       {}},
      {"a name held twice is kept once, the newest (of equal times the later) at its place",
       {{"A", 5}, {"B", 1}, {"a", 9}, {"C", 3}, {"b", 1}},
       {},
       {"keep a#2", "keep C#3", "keep b#4"},
       {"a x2 kept", "b x2 kept"}},
      {"a file replaces every entry of its name, at the first one's place, over the newest",
       {{"X", 1}, {"DUP", 2}, {"Y", 1}, {"dup", 7}, {"Dup", 3}},
       {{"Dup", 4}},
       {"keep X#0", "replace Dup over dup#3", "keep Y#2"},
       {"dup x3 replaced"}},
      {"files of one DOS name: the first replaces the entry, the next follows it",
       {{"A.TXT", 1}, {"B", 1}},
       {{"a.txt", 1}, {"A.TXT", 2}},
       {"replace A.TXT over A.TXT#0", "replace a.txt", "keep B#1"},
       {}},
      {"names that differ past a common start, or in bytes that are no letters, stay apart",
       {{"A.TXT1", 1}, {"\x84.TXT", 1}, {"A.TXT", 1}},
       {{"a.txt", 1}, {"\x8E.TXT", 2}},
       {"keep A.TXT1#0", "keep \x84.TXT#1", "replace a.txt over A.TXT#2", "add \x8E.TXT"},
       {}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.what);
    pkzip::PackList files(tree.root());
    std::uint64_t bytes = 0;
    for (const pkzip::FileToPack& file : c.files) {
      files.add(file);
      bytes += file.size;
    }
    pkzip::EntryPlan plan(tree.root());
    const pkzip::OldEntries old = c.old.empty() ? pkzip::OldEntries() : oldEntries(c.old);
    const pkzip::Outcome planned = pkzip::planEntries(old, files.files, plan);
    ASSERT_FALSE(planned) << planned->text();
    EXPECT_EQ(plan.files, c.files.size());
    EXPECT_EQ(plan.fileBytes, bytes);
    std::vector<std::string> steps;
    std::string record;
    pkzip::RecordSpill::Reader reader = plan.steps.read();
    while (reader.next(record)) steps.push_back(shown(pkzip::decodeStep(record), c.old));
    EXPECT_EQ(steps, c.steps);
    std::vector<std::string> duplicates;
    pkzip::RecordSorter::Merged byName = plan.duplicates.sorted();
    while (byName.next(record)) duplicates.push_back(shown(pkzip::decodeDuplicate(record)));
    EXPECT_EQ(duplicates, c.duplicates);
  }
}

// The file sizes planned are the files' own, whichever step carries them.
TEST_F(EntryPlanTest, CarriesEachFileItsSize) {
  pkzip::PackList files(tree.root());
  files.add({"NEW.TXT", 7});
  files.add({"old.txt", 5000000000});
  files.add({"OLD.TXT", 0});
  const std::vector<OldName> old = {{"OLD.TXT", 1}};
  pkzip::EntryPlan plan(tree.root());
  ASSERT_FALSE(pkzip::planEntries(oldEntries(old), files.files, plan));
  std::vector<std::pair<std::string, std::uint64_t>> sizes;
  std::string record;
  pkzip::RecordSpill::Reader reader = plan.steps.read();
  while (reader.next(record)) {
    const pkzip::Step step = pkzip::decodeStep(record);
    sizes.emplace_back(step.file.name, step.file.size);
  }
  const std::vector<std::pair<std::string, std::uint64_t>> expected = {
      {"OLD.TXT", 0}, {"old.txt", 5000000000}, {"NEW.TXT", 7}};
  EXPECT_EQ(sizes, expected);
}

// What does not add up in the old entries is the plan's answer, and nothing is planned.
TEST_F(EntryPlanTest, PassesOnWhatTheOldEntriesDoNotAddUpTo) {
  pkzip::PackList files(tree.root());
  files.add({"A.TXT", 1});
  pkzip::EntryPlan plan(tree.root());
  const pkzip::OldEntries damaged = [](const pkzip::OldEntrySink& sink) {
    sink(entryAt(0, 1), "A.TXT");
    return pkzip::Outcome(pkzip::Failure{"entry B.TXT: no local header where the directory says"});
  };
  const pkzip::Outcome planned = pkzip::planEntries(damaged, files.files, plan);
  ASSERT_TRUE(planned);
  EXPECT_EQ(planned->what, "entry B.TXT: no local header where the directory says");
  EXPECT_EQ(plan.steps.count(), 0u);
}

}  // namespace
