#include "kill_sweep.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>

#include "game/tlk.h"
#include "install_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace TestSupport;

namespace Sweep {

void write_game(const std::string& dir) {
  Fixture::Game g = Fixture::mod_game();
  for (Fixture::Archive& a : g.archives)
    if (a.key_name == "data\\MOD.bif") {
      a.compressed = true;
      a.block_size = 64;
    }
  g.files.push_back({"override/existing.itm", Fixture::item("ITM V1  ", 1, {})});
  g.files.push_back({"data2/table.2da", "2DA V1.0\r\n0\r\n  COL\r\nOTHER x\r\n"});
  Fixture::write_game(dir, g);
}

std::vector<std::string> args_for(const std::string& tp2) {
  return {"--tlkout", "dialog.tlk", "--ftlkout", "dialogf.tlk", tp2};
}

std::vector<std::string> shim_env(const std::string& kill, const std::string& count_file,
                                  const std::string& power_cut_folder) {
  std::vector<std::string> env = {std::string("LD_PRELOAD=") + TARKO_KILL_SHIM_PATH,
                                  // The sanitizers' runtime would insist on being loaded first.
                                  "ASAN_OPTIONS=verify_asan_link_order=0"};
  if (!kill.empty()) env.push_back("TARKO_KILL_AFTER_WRITES=" + kill);
  if (!count_file.empty()) env.push_back("TARKO_COUNT_WRITES=" + count_file);
  if (!power_cut_folder.empty()) env.push_back("TARKO_POWER_LOSS=" + power_cut_folder);
  return env;
}

std::string listed_without_texts(const Scenario& s, const std::string& dir) {
  std::set<std::string> texts;
  for (const char* table : {"dialog.tlk", "dialogf.tlk"}) {
    Tlk::tlk t = Tlk::load_tlk(table, read_file(dir + "/" + table));
    for (std::size_t i = 0; i < t.size(); ++i) texts.insert(t[i].text);
  }
  std::string missing, log = lf_only(read_file(dir + "/Tarko.log"));
  for (std::size_t at = 0, end; at < log.size(); at = end + 1) {
    end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    line = line.substr(0, line.find(" // "));  // the entry without its name
    auto c = s.component_texts.find(line);
    if (c == s.component_texts.end()) {
      missing += "  unknown entry " + line + "\n";
      continue;
    }
    for (const std::string& text : c->second)
      if (!texts.count(text)) missing += "  " + line + " lacks \"" + text + "\"\n";
  }
  return missing;
}

namespace {

struct Setting {
  std::string folder;                 // the state before the interrupted run
  std::vector<Tree> finished_states;  // what uninterrupted runs leave
  long writes = 0;                    // changes to files the interrupted run makes
  // A power cut leaves what the syncs before it made durable, the same after
  // any change up to the next sync: the first change after each sync, and
  // the first change of all, stand for all.
  std::vector<long> power_cut_points;
};

void make_setting(const Scenario& s, const std::string& base) {
  std::string start = base + "/start";
  s.write_folder(start);
  s.install_start(start);
  // Every point at which an uninterrupted run may stop, each followed by the
  // run that comes after the interrupted one.
  for (std::size_t i = 0; i < s.stopping_answers.size(); ++i) {
    std::string dir = base + "/answers" + std::to_string(i);
    fs::copy(start, dir, fs::copy_options::recursive);
    EXPECT_EQ(run_tarko(dir, args_for(s.tp2), s.stopping_answers[i]).exit_code, 0);
    EXPECT_EQ(run_tarko(dir, args_for(s.next_tp2), s.next_answers).exit_code, 0);
    EXPECT_EQ(listed_without_texts(s, dir), "") << s.stopping_answers[i];
    if (s.check_finished && i + 1 == s.stopping_answers.size()) {
      EXPECT_EQ(s.check_finished(dir), "");
    }
  }
  std::string counted = base + "/counted";
  fs::copy(start, counted, fs::copy_options::recursive);
  std::vector<std::string> env = shim_env("", base + "/count", counted);
  env.push_back("TARKO_COUNT_SYNCS=" + base + "/syncs");
  RunResult r = run_tarko(counted, args_for(s.tp2), s.answers, env);
  EXPECT_EQ(run_tarko(counted, args_for(s.next_tp2), s.next_answers).exit_code, 0);
  EXPECT_EQ(tree_of(counted), tree_of(base + "/answers" + std::to_string(s.stopping_answers.size() - 1)))
      << "the preloaded library changes the run\n"
      << r.out;
}

// The programs the setting comes from, as built.
std::string build_stamp() {
  std::string stamp;
  for (const std::string& file :
       {tarko_binary(), std::string(TARKO_KILL_SHIM_PATH), fs::read_symlink("/proc/self/exe").string()}) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    stamp += file + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
             std::to_string(st.st_mtim.tv_nsec) + "\n";
  }
  return stamp;
}

// A scenario's setting is the same for every shard: the first shard of a
// build to need it makes it in the build's scratch folder, under a lock, and
// the others read it there. It is made again once the program, the preloaded
// library or the tests are built again.
Setting load_setting(const Scenario& s) {
  std::string base = std::string(TARKO_SCRATCH_DIR) + "/" + s.name;
  fs::create_directories(TARKO_SCRATCH_DIR);
  int lock = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  EXPECT_TRUE(lock >= 0 && ::flock(lock, LOCK_EX) == 0) << base;
  std::string stamp = build_stamp(), ready = base + "/ready";
  if (!exists(ready) || read_file(ready) != stamp) {
    fs::remove_all(base);
    make_setting(s, base);
    // A setting that failed is made again, and fails again, by every shard.
    if (!::testing::Test::HasFailure()) write_file(ready, stamp);
  }
  ::close(lock);
  Setting k;
  k.folder = base + "/start";
  for (std::size_t i = 0; i < s.stopping_answers.size(); ++i)
    k.finished_states.push_back(tree_of(base + "/answers" + std::to_string(i)));
  k.writes = std::stol(read_file(base + "/count"));  // blanks, then the number
  std::set<long> points = {1};
  std::string syncs = read_file(base + "/syncs");  // the count at each sync, a line each
  for (std::size_t at = 0, end; (end = syncs.find('\n', at)) != std::string::npos; at = end + 1)
    if (long after = std::stol(syncs.substr(at, end - at)) + 1; after <= k.writes) points.insert(after);
  k.power_cut_points.assign(points.begin(), points.end());
  return k;
}

const Setting& setting(const Scenario& s) {
  static std::mutex guard;
  static std::map<std::string, Setting> made;
  std::lock_guard<std::mutex> held(guard);
  auto it = made.find(s.name);
  if (it == made.end()) it = made.emplace(s.name, load_setting(s)).first;
  return it->second;
}

// The finished state the folder is in, or a description of how it differs
// from each.
std::string unfinished(const Scenario& sc, const Setting& s, const std::string& dir) {
  Tree got = tree_of(dir);
  for (const Tree& t : s.finished_states)
    if (got == t) return listed_without_texts(sc, dir);
  std::string closest;
  for (std::size_t i = 0; i < s.finished_states.size(); ++i)
    closest += "against state " + std::to_string(i) + ":\n" + differences(got, s.finished_states[i]);
  return closest;
}

}  // namespace

void sweep(const Scenario& sc, Cut cut, int shard, int shards) {
  const Setting& s = setting(sc);
  ASSERT_GT(s.writes, 50) << "the run should change many files";
  auto env = [&](long kill, const std::string& dir) {
    return shim_env(std::to_string(kill), "", cut == Cut::power ? dir : "");
  };
  std::vector<long> points = s.power_cut_points;
  if (cut == Cut::kill) {
    points.clear();
    for (long k = 1; k <= s.writes; ++k) points.push_back(k);
  }
  for (std::size_t i = static_cast<std::size_t>(shard); i < points.size(); i += static_cast<std::size_t>(shards)) {
    long k = points[i];
    TempDir dir, again, counts;
    fs::copy(s.folder, dir.path(), fs::copy_options::recursive);
    RunResult killed = run_tarko(dir.path(), args_for(sc.tp2), sc.answers, env(k, dir.path()));
    ASSERT_EQ(killed.exit_code, 128 + 9) << "write " << k << " of " << s.writes << "\n" << killed.out;
    bool interrupted = exists(dir / "Tarko.journal");
    bool second_kill = (i / static_cast<std::size_t>(shards)) % 2 == (cut == Cut::kill ? 0 : 1);
    if (interrupted && second_kill) fs::copy(dir.path(), again.path(), fs::copy_options::recursive);
    // Any run that installs finishes first what the killed one left.
    RunResult next = run_tarko(dir.path(), args_for(sc.next_tp2), sc.next_answers, shim_env("", counts / "n"));
    EXPECT_EQ(next.exit_code, 0) << next.out;
    EXPECT_EQ(next.out.find("was interrupted") != std::string::npos, interrupted) << "write " << k << "\n" << next.out;
    std::string wrong = unfinished(sc, s, dir.path());
    EXPECT_TRUE(wrong.empty()) << wrong << "killed after write " << k << " of " << s.writes << "\n---- killed run:\n"
                               << killed.out << "---- next run:\n"
                               << next.out;
    if (!interrupted || !second_kill) continue;
    long next_writes = std::stol(read_file(counts / "n"));
    long j = 1 + (k * 7) % next_writes;
    RunResult second = run_tarko(again.path(), args_for(sc.next_tp2), sc.next_answers, env(j, again.path()));
    ASSERT_EQ(second.exit_code, 128 + 9) << "write " << j << " of the next run's " << next_writes << "\n" << second.out;
    RunResult third = run_tarko(again.path(), args_for(sc.next_tp2), sc.next_answers);
    EXPECT_EQ(third.exit_code, 0) << third.out;
    wrong = unfinished(sc, s, again.path());
    EXPECT_TRUE(wrong.empty()) << wrong << "killed after write " << k << " of " << s.writes
                               << ", the next run after its write " << j << " of " << next_writes
                               << "\n---- killed run:\n"
                               << killed.out << "---- next run:\n"
                               << second.out << "---- run after it:\n"
                               << third.out;
  }
}

std::string sweep_name(const ::testing::TestParamInfo<std::tuple<Cut, int>>& info) {
  return std::string(std::get<0>(info.param) == Cut::kill ? "Kill" : "PowerCut") +
         std::to_string(std::get<1>(info.param));
}

}  // namespace Sweep
