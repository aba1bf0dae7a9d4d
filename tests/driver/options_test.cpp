// The option table sets the switches of the modules they belong to; file names join the work list of their extension.
#include <gtest/gtest.h>

#include "driver/arg.h"
#include "driver/main.h"
#include "game/load.h"
#include "install/var.h"

TEST(Var, DebugAssignOptionSetsTheSwitch) {
  bool found = false;
  for (const Arg::Entry& entry : Main::option_table())
    if (entry.name == "--debug-assign") {
      found = true;
      EXPECT_EQ(entry.flag, &Var::state.debug_assign);
    }
  EXPECT_TRUE(found);
}

// Words on the command line join the work list of their extension, in any letter case.
TEST(Main, FileNamesSortByExtension) {
  auto clear = [] {
    Main::this_run.reset();
    Load::state.reset();
  };
  clear();
  for (const char* word : {"a.baf", "B.Bs", "c.bcs", "d1.d", "D2.D", "guard.Dlg", "x.itm", "y.EFF", "z.spl", "mod.tp",
                           "MOD.TP2", "t.tra", "my.tlk"})
    Main::handle_file_name(word, {}, "");
  EXPECT_EQ(Main::this_run.baf_files, (std::vector<std::string>{"a.baf"}));
  EXPECT_EQ(Main::this_run.bcs_files, (std::vector<std::string>{"B.Bs", "c.bcs"}));
  EXPECT_EQ(Main::this_run.d_files, (std::vector<std::string>{"D2.D", "d1.d"}));
  EXPECT_EQ(Main::this_run.dlg_resources, (std::vector<std::pair<std::string, std::string>>{{"GUARD", "DLG"}}));
  EXPECT_EQ(Main::this_run.effect_files, (std::vector<std::string>{"x.itm", "y.EFF", "z.spl"}));
  EXPECT_EQ(Main::this_run.tp2_files, (std::vector<std::string>{"mod.tp", "MOD.TP2"}));
  EXPECT_EQ(Main::this_run.tra_files, (std::vector<std::string>{"t.tra"}));
  EXPECT_EQ(Load::state.override_dialog_tlk, std::optional<std::string>("my.tlk"));
  clear();
}
