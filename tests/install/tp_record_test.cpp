// A backup record's text: the files written and removed read back as they
// were, in their order; a damaged removal line is refused.
#include <gtest/gtest.h>

#include "base/error.h"
#include "install/tp_record.h"

namespace {

Util::staged_file written(std::string target, bool existed, long long new_size) {
  Util::staged_file f;
  f.target = std::move(target);
  f.existed = existed;
  if (existed) {
    f.size = 3;
    f.digest = std::string(32, 'a');
  }
  f.new_size = new_size;
  return f;
}

Util::staged_file removed(std::string target, bool existed) {
  Util::staged_file f = written(std::move(target), existed, 0);
  f.removed = true;
  return f;
}

TEST(TpRecord, WrittenAndRemovedFilesReadBack) {
  const std::vector<std::vector<Util::staged_file>> cases = {
      {written("override/a.txt", true, 5), removed("override/b.txt", true), written("override/c.txt", false, 2)},
      {removed("override/new.txt", false)},
      {removed("override/x\ty.txt", true), removed("override/x\ty.txt2", false)},
  };
  for (const auto& files : cases) {
    Tp::backup_record r;
    r.files = files;
    std::string text = Tp::record_text(r);
    EXPECT_EQ(Tp::parse_record("UNINSTALL.0", text), r) << text;
  }
  EXPECT_EQ(Tp::record_text({{removed("t", true)}, {}}),
            "TARKO BACKUP 2\nREMOVED\t1\t3\t" + std::string(32, 'a') + "\tt\nEND\n");
}

TEST(TpRecord, DamagedRemovalLinesAreRefused) {
  const std::string digest(32, 'a');
  const std::vector<std::string> lines = {
      "REMOVED\t2\t3\t" + digest + "\tt",     // existed neither 0 nor 1
      "REMOVED\t1\t-3\t" + digest + "\tt",    // a negative size
      "REMOVED\t1\t3\tshort\tt",              // no digest
      "REMOVED\t1\t3\t" + digest + "\t",      // no target
      "REMOVED\t1\t3\t" + digest,             // a field short
      "REMOVED\t1\t3\t" + digest + "\t0\tt",  // a field too many
  };
  for (const std::string& line : lines)
    EXPECT_THROW(Tp::parse_record("UNINSTALL.0", "TARKO BACKUP 2\n" + line + "\nEND\n"), Util::Failure) << line;
}

}  // namespace
