// Jobs time their phases, not their items: compiling and decompiling ten times
// the states or blocks enters exactly as many timing scopes, each of which
// reads the clock twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/stats.h"
#include "dialog/dlg.h"
#include "driver/d_jobs.h"
#include "driver/dlg_jobs.h"
#include "driver/main.h"
#include "driver/script_jobs.h"
#include "script_game.h"
#include "strings/dc.h"
#include "test_support.h"

using ScriptTest::captured;
using ScriptTest::ScriptGame;

namespace {

// Texts in the string table and texts that become new entries, triggers and
// actions that are checked against the script tables.
std::string d_source(int states) {
  std::string d = "BEGIN ~BENCH~\n";
  for (int i = 0; i < states; ++i) {
    std::string n = std::to_string(i);
    d += "IF ~~ THEN BEGIN s" + n + " SAY ~" + (i % 2 ? "Known" : "New " + n) + "~\n";
    if (i + 1 < states) d += "  IF ~~ THEN REPLY ~Go on " + n + "~ GOTO s" + std::to_string(i + 1) + "\n";
    d += "  IF ~Global(\"v" + n + "\",\"GLOBAL\",0)~ THEN REPLY ~Known~ DO ~SetGlobal(\"v" + n +
         "\",\"GLOBAL\",1)~ JOURNAL ~Entry " + n + "~ EXIT\nEND\n";
  }
  return d;
}

std::string baf_source(int blocks) {
  std::string s;
  for (int i = 0; i < blocks; ++i) {
    std::string n = std::to_string(i);
    s += "IF\n  Global(\"v" + n + "\",\"GLOBAL\",0)\nTHEN\n  RESPONSE #100\n    SetGlobal(\"v" + n +
         "\",\"GLOBAL\",1)\n    DisplayStringHead(Myself,~Said " + n + "~)\nEND\n";
  }
  return s;
}

long long scopes_of(const std::function<void()>& job) {
  long long before = Stats::state.scopes_entered;
  captured(job);
  return Stats::state.scopes_entered - before;
}

// The node reached from the root through children of these names, or null.
const Stats::Node* node_at(const std::vector<std::string>& path) {
  const Stats::Node* node = &Stats::root();
  for (const std::string& name : path) {
    const Stats::Node* next = nullptr;
    for (const auto& child : node->children)
      if (child->name == name) next = child.get();
    if (!next) return nullptr;
    node = next;
  }
  return node;
}

class TimingScopes : public testing::Test {
 protected:
  void SetUp() override {
    Stats::state.reset();
    Main::this_run.reset();
    Main::this_run.settings.output_dir = out;
    Dc::strings.reset();
    Dc::strings.next_string_number = static_cast<int>(game.game().dialog.size());
    // As the jobs of a run have it.
    Dc::strings.parse_game = &game.game();
  }
  void TearDown() override {
    Main::this_run.reset();
    Dc::strings.reset();
  }
  // Scopes entered by a job over input of each size, made by setup (not
  // counted), after a first run that fills the caches (the script tables).
  static std::pair<long long, long long> scopes_for(const std::function<void(int)>& setup,
                                                    const std::function<void()>& job, int small, int large) {
    captured([&] { setup(small); });
    scopes_of(job);
    captured([&] { setup(small); });
    long long at_small = scopes_of(job);
    captured([&] { setup(large); });
    return {at_small, scopes_of(job)};
  }

  ScriptGame game{{}, {Fixture::text_entry("Known"), Fixture::text_entry("Other")}};
  TestSupport::TempDir dir;
  TestSupport::ChangeDir cd{dir.path()};
  std::string out = ".";
};

// The source is not named BENCH, whose decompiled D file would replace it.
void write_d(int states) { TestSupport::write_file("source.d", d_source(states)); }
void compile_d() { Main::compile_d_files({"source.d"}, "."); }
void write_baf(int blocks) { TestSupport::write_file("source.baf", baf_source(blocks)); }
void compile_baf() {
  Main::this_run.baf_files = {"source.baf"};
  Main::compile_baf_files();
}

}  // namespace

TEST_F(TimingScopes, DCompilationTimesPhasesNotStates) {
  auto [small, large] = scopes_for(write_d, compile_d, 100, 1000);
  EXPECT_EQ(large, small);
  EXPECT_LT(small, 40);
  // The texts were resolved: the known ones to their entry, the new ones queued.
  EXPECT_GT(Dc::strings.strings_to_add.size(), 1000u);
  EXPECT_LT(Dc::strings.strings_to_add.size(), 5000u);
  // The report keeps the phases' labels.
  EXPECT_TRUE(node_at({"process .D files", "resolve strings", "find local string", "strings to add"}));
  EXPECT_TRUE(node_at({"process .D files", "resolve labels"}));
}

TEST_F(TimingScopes, DlgDecompilationTimesPhasesNotStates) {
  auto made = [](int states) {
    Main::this_run.dlg_resources.clear();  // a DLG decompiled is an input the compiler must not replace
    write_d(states);
    compile_d();
  };
  auto decompile = [] {
    Main::this_run.dlg_resources = {{"BENCH", "DLG"}};
    Main::decompile_dialogues(Load::the_game());
  };
  auto [small, large] = scopes_for(made, decompile, 100, 1000);
  EXPECT_EQ(large, small);
  EXPECT_NE(TestSupport::read_file("BENCH.D").find("IF ~~ THEN BEGIN 999"), std::string::npos);
}

TEST_F(TimingScopes, BafCompilationTimesPhasesNotBlocks) {
  auto [small, large] = scopes_for(write_baf, compile_baf, 100, 1000);
  EXPECT_EQ(large, small);
  EXPECT_LT(small, 40);
}

TEST_F(TimingScopes, BcsDecompilationTimesPhasesNotBlocks) {
  auto made = [](int blocks) {
    Main::this_run.bcs_files.clear();
    write_baf(blocks);
    compile_baf();
    std::filesystem::rename("source.bcs", "compiled.bcs");  // its BAF would replace the source
  };
  auto decompile = [] {
    Main::this_run.bcs_files = {"compiled.bcs"};
    Main::decompile_bcs_files();
  };
  auto [small, large] = scopes_for(made, decompile, 100, 1000);
  EXPECT_EQ(large, small);
  EXPECT_NE(TestSupport::read_file("compiled.BAF").find("DisplayStringHead(Myself,"), std::string::npos);
}
