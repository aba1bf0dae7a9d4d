// The syntax tree of a TP2 file and of the install log. The alternatives of
// every variant keep their declared order: the installer and the writers of
// these trees rely on it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "strings/text.h"

namespace Tp {

// One owned node with value semantics, so that recursive variants copy and
// compare like the rest of the tree.
template <class T>
class box {
 public:
  box(T value) : p_(std::make_unique<T>(std::move(value))) {}
  box(const box& other) : p_(std::make_unique<T>(*other.p_)) {}
  box(box&&) noexcept = default;
  box& operator=(const box& other) {
    if (this != &other) p_ = std::make_unique<T>(*other.p_);
    return *this;
  }
  box& operator=(box&&) noexcept = default;
  ~box() = default;

  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  bool operator==(const box& other) const { return *p_ == *other.p_; }

 private:
  std::unique_ptr<T> p_;
};

// ---------------------------------------------------------------------------
// Values. The comparisons of the recursive types are defined where every type
// is complete (tp.cpp).

struct tp_expr;

// A number, a variable or a named offset, read when evaluated.
struct Value {
  std::string text;
  bool operator==(const Value&) const = default;
};
struct Not {
  box<tp_expr> operand;
  bool operator==(const Not&) const = default;
};

enum class binary_op {
  Add,
  Sub,
  Mult,
  Div,
  Equal,
  And,
  Or,
  Greater,
  Greater_Equal,
  Less,
  Less_Equal,
  Not_Equal,
  Band,
  Bor,
  Bxor,
  Blshift,
  Brshift,
  Modulo,
  Power
};

template <binary_op Op>
struct Binary {
  box<tp_expr> left;
  box<tp_expr> right;
  bool operator==(const Binary&) const = default;
};
using Add = Binary<binary_op::Add>;
using Sub = Binary<binary_op::Sub>;
using Mult = Binary<binary_op::Mult>;
using Div = Binary<binary_op::Div>;
using Equal = Binary<binary_op::Equal>;  // also "=="
using And = Binary<binary_op::And>;
using Or = Binary<binary_op::Or>;
using Greater = Binary<binary_op::Greater>;
using Greater_Equal = Binary<binary_op::Greater_Equal>;
using Less = Binary<binary_op::Less>;
using Less_Equal = Binary<binary_op::Less_Equal>;
using Not_Equal = Binary<binary_op::Not_Equal>;
using Band = Binary<binary_op::Band>;
using Bor = Binary<binary_op::Bor>;
using Bxor = Binary<binary_op::Bxor>;
using Blshift = Binary<binary_op::Blshift>;
using Brshift = Binary<binary_op::Brshift>;
using Modulo = Binary<binary_op::Modulo>;
using Power = Binary<binary_op::Power>;

struct Cond {
  box<tp_expr> condition;
  box<tp_expr> then_value;
  box<tp_expr> else_value;
  bool operator==(const Cond&) const = default;
};
struct Bnot {
  box<tp_expr> operand;
  bool operator==(const Bnot&) const = default;
};
// Prefix MINUS.
struct Minus {
  box<tp_expr> operand;
  bool operator==(const Minus&) const = default;
};

// $a(k1 ... kn): the element of array a (as written) with the keys (substituted).
struct Array_Ref {
  std::string array;
  std::vector<std::string> keys;
  bool operator==(const Array_Ref&) const = default;
};
// EVAL s: s with its variables substituted, then read again.
struct Eval {
  std::string text;
  bool operator==(const Eval&) const = default;
};

// The operand of a string comparison: a text (substituted), EVAL text, or an element.
using str_operand = std::variant<std::string, Eval, Array_Ref>;

enum class string_op {
  String_Equal,
  String_Equal_Case,
  String_Compare,
  String_Compare_Case,
  String_Matches_Regexp,
  String_Contains_Regexp
};

template <string_op Op>
struct String_Op {
  str_operand left;
  str_operand right;
  bool operator==(const String_Op&) const = default;
};
using String_Equal = String_Op<string_op::String_Equal>;
using String_Equal_Case = String_Op<string_op::String_Equal_Case>;
using String_Compare = String_Op<string_op::String_Compare>;
using String_Compare_Case = String_Op<string_op::String_Compare_Case>;
using String_Matches_Regexp = String_Op<string_op::String_Matches_Regexp>;
using String_Contains_Regexp = String_Op<string_op::String_Contains_Regexp>;

struct Variable_Is_Set {
  std::string name;
  bool operator==(const Variable_Is_Set&) const = default;
};
struct Is_An_Int {
  std::string text;
  bool operator==(const Is_An_Int&) const = default;
};
struct Game_Is {
  std::string games;  // words
  bool operator==(const Game_Is&) const = default;
};
struct Engine_Is {
  std::string engines;  // words
  bool operator==(const Engine_Is&) const = default;
};
struct Mod_Is_Installed {
  std::string file;
  std::string component;  // converted when evaluated
  bool operator==(const Mod_Is_Installed&) const = default;
};

// The file atoms: 1 or 0.
struct File_MD5 {
  std::string file;
  std::string checksum;
  bool operator==(const File_MD5&) const = default;
};
struct File_Exists {
  std::string file;
  bool operator==(const File_Exists&) const = default;
};
struct File_Exists_In_Game {
  std::string resource;
  bool operator==(const File_Exists_In_Game&) const = default;
};
struct File_Size {
  std::string file;
  long long size = 0;
  bool operator==(const File_Size&) const = default;
};
struct File_Contains {
  std::string file;
  std::string pattern;
  bool operator==(const File_Contains&) const = default;
};

struct tp_expr {
  std::variant<Value, Not, Add, Sub, Mult, Div, Equal, And, Or, Greater, Greater_Equal, Less, Less_Equal, Cond,
               Not_Equal, Band, Bor, Bxor, Blshift, Brshift, Modulo, Power, Bnot, Minus, Array_Ref, Eval, String_Equal,
               String_Equal_Case, String_Compare, String_Compare_Case, String_Matches_Regexp, String_Contains_Regexp,
               Variable_Is_Set, Is_An_Int, Game_Is, Engine_Is, Mod_Is_Installed, File_MD5, File_Exists,
               File_Exists_In_Game, File_Size, File_Contains>
      node;
  bool operator==(const tp_expr&) const;
};

// The conditions of ACTION_IF are values: their AND, OR and NOT are the values'.
using tp_condition = tp_expr;
using Cond_And = And;
using Cond_Or = Or;
using Cond_Not = Not;

// ---------------------------------------------------------------------------
// Assignments

// A variable (its name substituted when used) or an array element.
struct tp_target {
  std::string name;
  std::vector<std::string> keys;  // empty for a variable; else name is the array
  tp_target() = default;
  tp_target(std::string variable) : name(std::move(variable)) {}
  tp_target(const char* variable) : name(variable) {}
  tp_target(std::string array, std::vector<std::string> element_keys)
      : name(std::move(array)), keys(std::move(element_keys)) {}
  bool is_element() const { return !keys.empty(); }
  bool operator==(const tp_target&) const = default;
};

enum class assign_op { Equals, Plus_Equals, Minus_Equals, Times_Equals, Divide_Equals };

// @N in SPRINT: the translation's text.
struct Trans_Ref {
  int number = 0;
  bool operator==(const Trans_Ref&) const = default;
};

// What SPRINT stores: a text (substituted), EVAL text (substituted twice), a
// translation, or an element's value.
using str_value = std::variant<std::string, Eval, Trans_Ref, Array_Ref>;

// ---------------------------------------------------------------------------
// Patches

struct tp_patch;
struct tp_action;

struct Say {
  tp_expr offset;
  Dlg::tlk_string text;
  bool operator==(const Say&) const = default;
};
struct Replace {
  std::string search;
  Dlg::tlk_string text;
  bool operator==(const Replace&) const = default;
};
struct Replace_Textually {
  std::string search;
  std::string replacement;
  bool operator==(const Replace_Textually&) const = default;
};
struct Replace_Bcs_Block {
  std::string old_file;
  std::string new_file;
  bool operator==(const Replace_Bcs_Block&) const = default;
};
struct Replace_Bcs_Block_Regexp {
  std::string pattern_file;
  std::string replacement_file;
  bool operator==(const Replace_Bcs_Block_Regexp&) const = default;
};
struct Apply_Bcs_Patch {
  std::string patch_file;
  bool operator==(const Apply_Bcs_Patch&) const = default;
};

// WRITE_BYTE, WRITE_SHORT, WRITE_LONG: the value's low 1, 2 or 4 bytes.
template <int Width>
struct Write_Int {
  tp_expr offset;
  tp_expr value;
  bool operator==(const Write_Int&) const = default;
};
using Write_Byte = Write_Int<1>;
using Write_Short = Write_Int<2>;
using Write_Long = Write_Int<4>;

// READ_BYTE, READ_SHORT, READ_LONG and the signed READ_SBYTE, READ_SSHORT,
// READ_SLONG: the target gets the value at the offset, or the ELSE value
// when the bytes lie outside the buffer.
template <int Width, bool Signed_Keyword = false>
struct Read_Int {
  tp_expr offset;
  tp_target target;
  std::optional<tp_expr> otherwise = std::nullopt;
  bool operator==(const Read_Int&) const = default;
};
using Read_Byte = Read_Int<1>;
using Read_Short = Read_Int<2>;
using Read_Long = Read_Int<4>;
using Read_Sbyte = Read_Int<1, true>;
using Read_Sshort = Read_Int<2, true>;
using Read_Slong = Read_Int<4, true>;

// WRITE_ASCII (the text as written) and WRITE_ASCIIE (substituted); with a
// length, exactly that many bytes, the text cut or padded with zero bytes.
template <bool Evaluated>
struct Write_Text {
  tp_expr offset;
  std::string text;
  std::optional<int> length = std::nullopt;
  bool operator==(const Write_Text&) const = default;
};
using Write_Ascii = Write_Text<false>;
using Write_Asciie = Write_Text<true>;
struct Insert_Bytes {
  tp_expr offset;
  tp_expr count;
  bool operator==(const Insert_Bytes&) const = default;
};
struct Delete_Bytes {
  tp_expr offset;
  tp_expr count;
  bool operator==(const Delete_Bytes&) const = default;
};
// SET target op value, and the bare form without SET.
struct Set {
  tp_target target;
  tp_expr value;
  assign_op op = assign_op::Equals;
  bool operator==(const Set&) const = default;
};
struct While {
  tp_expr condition;
  std::vector<tp_patch> patches;
  bool operator==(const While&) const;
};
struct Set_2da_Entry {
  tp_expr row;
  tp_expr column;
  tp_expr required_columns;
  std::string value;
  bool operator==(const Set_2da_Entry&) const = default;
};

struct Sprint {
  tp_target target;
  str_value value;
  bool operator==(const Sprint&) const = default;
};
struct Text_Sprint {
  tp_target target;
  std::string text;  // stored as written
  bool operator==(const Text_Sprint&) const = default;
};

// One arm of PATCH_MATCH or ACTION_MATCH: its options, its WHEN value, its body.
template <class T>
struct Match_Arm {
  std::vector<std::string> options;
  std::optional<tp_expr> when = std::nullopt;
  std::vector<T> body;
  bool operator==(const Match_Arm&) const;
};

struct Patch_If {
  tp_expr condition;
  std::vector<tp_patch> then_patches;
  std::vector<tp_patch> else_patches;  // one Patch_If for ELSE PATCH_IF
  bool operator==(const Patch_If&) const;
};
// FOR (init; condition; step) BEGIN body END
struct For {
  std::vector<tp_patch> init;
  tp_expr condition;
  std::vector<tp_patch> step;
  std::vector<tp_patch> body;
  bool operator==(const For&) const;
};
struct Patch_For_Each {
  std::string variable;
  std::vector<std::string> items;
  std::vector<tp_patch> body;
  bool operator==(const Patch_For_Each&) const;
};
struct Patch_Match {
  std::string subject;
  std::vector<Match_Arm<tp_patch>> arms;
  std::vector<tp_patch> otherwise;  // DEFAULT
  bool operator==(const Patch_Match&) const;
};

// READ_ASCII offset target [ELSE text] [(length)] [NULL]
struct Read_Ascii {
  tp_expr offset;
  tp_target target;
  std::optional<std::string> otherwise = std::nullopt;
  std::optional<tp_expr> length = std::nullopt;  // 8 bytes without
  bool null_terminated = false;                  // the text ends before the first zero byte
  bool operator==(const Read_Ascii&) const = default;
};
struct Read_2da_Entry {
  tp_expr row;
  tp_expr column;
  tp_expr required_columns;
  tp_target target;
  bool operator==(const Read_2da_Entry&) const = default;
};
struct Count_2da_Rows {
  tp_expr required_columns;
  tp_target target;
  bool operator==(const Count_2da_Rows&) const = default;
};
struct Count_2da_Cols {
  tp_target target;
  bool operator==(const Count_2da_Cols&) const = default;
};

// The nested buffers: a text, a game resource, or actions run meanwhile.
struct Inner_Patch {
  std::string text;
  std::vector<tp_patch> patches;
  bool operator==(const Inner_Patch&) const;
};
struct Inner_Patch_Save {
  tp_target target;
  std::string text;
  std::vector<tp_patch> patches;
  bool operator==(const Inner_Patch_Save&) const;
};
struct Inner_Patch_File {
  std::string resource;
  std::vector<tp_patch> patches;
  bool operator==(const Inner_Patch_File&) const;
};
struct Inner_Action {
  std::vector<tp_action> actions;
  bool operator==(const Inner_Action&) const;
};

struct Patch_Print {
  Dlg::tlk_string text;
  bool operator==(const Patch_Print&) const = default;
};
struct Patch_Warn {
  Dlg::tlk_string text;
  bool operator==(const Patch_Warn&) const = default;
};
struct Patch_Fail {
  Dlg::tlk_string text;
  bool operator==(const Patch_Fail&) const = default;
};
struct Patch_Silent {
  bool operator==(const Patch_Silent&) const = default;
};
struct Patch_Verbose {
  bool operator==(const Patch_Verbose&) const = default;
};
// REPLACE_EVALUATE pattern BEGIN patches END replacement
struct Replace_Evaluate {
  std::string pattern;
  std::vector<tp_patch> patches;
  std::string replacement;
  bool operator==(const Replace_Evaluate&) const;
};
struct Evaluate_Buffer {
  bool operator==(const Evaluate_Buffer&) const = default;
};

// ---------------------------------------------------------------------------
// Functions and macros

// A declared parameter: its name and its default, if any.
struct Int_Param {
  std::string name;
  std::optional<tp_expr> default_value = std::nullopt;
  bool operator==(const Int_Param&) const = default;
};
struct Str_Param {
  std::string name;
  std::optional<str_value> default_value = std::nullopt;
  bool operator==(const Str_Param&) const = default;
};
// INT_VAR, STR_VAR, RET and RET_ARRAY of a definition, each in declaration order.
struct fn_params {
  std::vector<Int_Param> int_vars;
  std::vector<Str_Param> str_vars;
  std::vector<std::string> rets;
  std::vector<std::string> ret_arrays;
  bool operator==(const fn_params&) const = default;
};

// A value passed to a launch.
struct Int_Arg {
  std::string name;
  tp_expr value;
  bool operator==(const Int_Arg&) const = default;
};
struct Str_Arg {
  std::string name;
  str_value value;
  bool operator==(const Str_Arg&) const = default;
};
// RET c = f: the caller's c takes the function's f (written c alone, both are c).
struct Ret_Bind {
  std::string caller;
  std::string returned;
  bool operator==(const Ret_Bind&) const = default;
};
// INT_VAR, STR_VAR, RET and RET_ARRAY of a launch, each in written order.
struct fn_args {
  std::vector<Int_Arg> int_vars;
  std::vector<Str_Arg> str_vars;
  std::vector<Ret_Bind> rets;
  std::vector<Ret_Bind> ret_arrays;
  bool operator==(const fn_args&) const = default;
};

struct Launch_Patch_Function {
  std::string name;  // as written
  fn_args args;
  bool operator==(const Launch_Patch_Function&) const = default;
};
struct Launch_Patch_Macro {
  std::string name;
  bool operator==(const Launch_Patch_Macro&) const = default;
};
// The arrays. DEFINE_ARRAY and ACTION_DEFINE_ARRAY: the array emptied, then
// elements 0, 1, ... set to the values (substituted).
template <bool Outer>
struct Array_Values {
  std::string array;  // as written
  std::vector<std::string> values;
  bool operator==(const Array_Values&) const = default;
};
using Define_Array = Array_Values<false>;
using Action_Define_Array = Array_Values<true>;
// One "k1, k2 => v" of DEFINE_ASSOCIATIVE_ARRAY.
struct Array_Entry {
  std::vector<std::string> key;
  std::string value;
  bool operator==(const Array_Entry&) const = default;
};
template <bool Outer>
struct Array_Entries {
  std::string array;
  std::vector<Array_Entry> entries;
  bool operator==(const Array_Entries&) const = default;
};
using Define_Associative_Array = Array_Entries<false>;
using Action_Define_Associative_Array = Array_Entries<true>;
template <bool Outer>
struct Array_Clear {
  std::string array;
  bool operator==(const Array_Clear&) const = default;
};
using Clear_Array = Array_Clear<false>;
using Action_Clear_Array = Array_Clear<true>;
// PHP_EACH array AS key => value BEGIN body END, with a patch or an action body.
template <class T>
struct Each {
  std::string array;
  std::string key;
  std::string value;
  std::vector<T> body;
  bool operator==(const Each&) const;
};
using Php_Each = Each<tp_patch>;
using Action_Php_Each = Each<tp_action>;

struct tp_patch {
  std::variant<Say, Replace, Replace_Textually, Replace_Bcs_Block, Replace_Bcs_Block_Regexp, Apply_Bcs_Patch,
               Write_Byte, Write_Short, Write_Long, Read_Byte, Read_Short, Read_Long, Write_Ascii, Insert_Bytes,
               Delete_Bytes, Set, While, Set_2da_Entry, Sprint, Text_Sprint, Read_Sbyte, Read_Sshort, Read_Slong,
               Patch_If, For, Patch_For_Each, Patch_Match, Read_Ascii, Write_Asciie, Read_2da_Entry, Count_2da_Rows,
               Count_2da_Cols, Inner_Patch, Inner_Patch_Save, Inner_Patch_File, Inner_Action, Patch_Print, Patch_Warn,
               Patch_Fail, Patch_Silent, Patch_Verbose, Replace_Evaluate, Evaluate_Buffer, Launch_Patch_Function,
               Launch_Patch_Macro, Define_Array, Define_Associative_Array, Clear_Array, Php_Each>
      node;
  bool operator==(const tp_patch&) const;
};

// ---------------------------------------------------------------------------
// Copy conditions

// Conditions of the copying and appending actions, tested on the contents.
struct If {
  std::string text;
  bool operator==(const If&) const = default;
};
struct Unless {
  std::string text;
  bool operator==(const Unless&) const = default;
};
struct If_Size_Is {
  long long size = 0;
  bool operator==(const If_Size_Is&) const = default;
};
struct If_Eval {
  tp_expr value;
  bool operator==(const If_Eval&) const = default;
};

using tp_copy_condition = std::variant<If, Unless, If_Size_Is, If_Eval>;

// ---------------------------------------------------------------------------
// Actions

struct tp_action;

// What a copy writes: with backup, without ("COPY +"), or nothing ("COPY -").
enum class copy_mode_kind { Backup, Plus, Minus };

// The record shared by COPY, COPY_EXISTING and COPY_EXISTING_REGEXP.
struct tp_copy {
  bool copy_get_existing = false;                                   // the source is a game resource
  bool copy_use_regexp = false;                                     // the source is a pattern over resource names
  bool copy_use_glob = false;                                       // the source is a file-name pattern
  std::vector<std::pair<std::string, std::string>> copy_file_list;  // (source, destination)
  std::vector<tp_patch> copy_patches;
  std::vector<tp_copy_condition> copy_conditions;
  copy_mode_kind copy_mode = copy_mode_kind::Backup;
  bool copy_but_only = false;   // BUT_ONLY_IF_IT_CHANGES: unchanged contents are not written
  bool copy_if_exists = false;  // IF_EXISTS: a missing source is passed over
  bool operator==(const tp_copy&) const = default;
};

struct tp_kit {
  std::string kit_name;
  std::string clasweap;
  std::string weapprof;
  std::string abclasrq;
  std::string abclsmod;
  std::string abdcdsrq;
  std::string abdcscrq;
  std::string dualclas;
  std::string alignmnt;
  std::string clab_file;
  std::vector<std::string> kit_table_names;
  Dlg::tlk_string lower;
  Dlg::tlk_string mixed;
  Dlg::tlk_string help;
  std::string kitlist_last;
  std::vector<std::string> stweap25_items;
  std::string luabbr;
  bool operator==(const tp_kit&) const = default;
};

struct Copy {
  tp_copy copy;
  bool operator==(const Copy&) const = default;
};
struct Copy_Random {
  std::vector<std::string> files;
  std::vector<tp_patch> patches;
  bool operator==(const Copy_Random&) const = default;
};
struct Random_Seed {
  int seed = 0;
  bool operator==(const Random_Seed&) const = default;
};
struct Compile {
  std::vector<std::string> files;
  std::vector<std::string> using_files;  // translation files
  bool evaluate_buffer = false;          // the variables of each source substituted before it is parsed
  bool operator==(const Compile&) const = default;
};
struct Mkdir {
  std::vector<std::string> directories;
  bool operator==(const Mkdir&) const = default;
};
struct Require_File {
  std::string file;
  Dlg::tlk_string message;
  bool operator==(const Require_File&) const = default;
};
struct Forbid_File {
  std::string file;
  Dlg::tlk_string message;
  bool operator==(const Forbid_File&) const = default;
};
struct Append {
  std::string resource;
  std::string text;
  std::vector<tp_copy_condition> conditions;
  bool operator==(const Append&) const = default;
};
struct Append_Col {
  std::string resource;
  std::vector<std::string> words;  // one per line; "$" was the empty word
  std::vector<tp_copy_condition> conditions;
  bool operator==(const Append_Col&) const = default;
};
// Made by ADD_KIT only; no TP2 syntax produces it.
struct Set_Col {
  std::string resource;
  std::vector<std::string> values;  // one per line
  int column = 0;
  bool operator==(const Set_Col&) const = default;
};

// EXTEND_TOP and EXTEND_BOTTOM, with or without _REGEXP.
template <bool Top>
struct Extend {
  bool regexp = false;
  std::string existing;  // a script resource, or a pattern over resource names
  std::string source_file;
  std::vector<tp_patch> patches;
  std::vector<std::string> using_files;
  bool operator==(const Extend&) const = default;
};
using Extend_Top = Extend<true>;
using Extend_Bottom = Extend<false>;

enum class command_kind { At_Exit, At_Interactive_Exit, At_Uninstall, At_Interactive_Uninstall };

template <command_kind Kind>
struct Command {
  std::string command;
  bool operator==(const Command&) const = default;
};
using At_Exit = Command<command_kind::At_Exit>;
using At_Interactive_Exit = Command<command_kind::At_Interactive_Exit>;
using At_Uninstall = Command<command_kind::At_Uninstall>;
using At_Interactive_Uninstall = Command<command_kind::At_Interactive_Uninstall>;

// Boxed: the kit is by far the largest action and would size every other.
struct Add_Kit {
  box<tp_kit> kit;
  bool operator==(const Add_Kit&) const = default;
};
struct Add_Music {
  std::string music_name;
  std::string music_file;
  bool operator==(const Add_Music&) const = default;
};
struct String_Set {
  std::string target;  // a string-table number or an existing text
  Dlg::tlk_string text;
  bool operator==(const String_Set&) const = default;
};
struct Fail {
  Dlg::tlk_string text;
  bool operator==(const Fail&) const = default;
};
struct Print {
  Dlg::tlk_string text;
  bool operator==(const Print&) const = default;
};
struct Action_If {
  tp_condition condition;
  std::vector<tp_action> then_actions;
  std::vector<tp_action> else_actions;  // empty without ELSE; one Action_If for ELSE ACTION_IF
  bool operator==(const Action_If&) const;
};
struct Uninstall {
  std::string file;
  int component = 0;
  bool operator==(const Uninstall&) const = default;
};

struct Outer_Set {
  tp_target target;
  assign_op op = assign_op::Equals;
  tp_expr value;
  bool operator==(const Outer_Set&) const = default;
};
struct Outer_Sprint {
  tp_target target;
  str_value value;
  bool operator==(const Outer_Sprint&) const = default;
};
struct Outer_Text_Sprint {
  tp_target target;
  std::string text;  // stored as written
  bool operator==(const Outer_Text_Sprint&) const = default;
};

// OUTER_FOR (init; condition; step) BEGIN body END: init and step are patches
// on a scratch buffer.
struct Outer_For {
  std::vector<tp_patch> init;
  tp_expr condition;
  std::vector<tp_patch> step;
  std::vector<tp_action> body;
  bool operator==(const Outer_For&) const;
};
struct Outer_While {
  tp_expr condition;
  std::vector<tp_action> body;
  bool operator==(const Outer_While&) const;
};
struct Action_For_Each {
  std::string variable;
  std::vector<std::string> items;
  std::vector<tp_action> body;
  bool operator==(const Action_For_Each&) const;
};
struct Action_Match {
  std::string subject;
  std::vector<Match_Arm<tp_action>> arms;
  std::vector<tp_action> otherwise;  // DEFAULT
  bool operator==(const Action_Match&) const;
};

// The definitions, run as actions: they store the function or macro under its name.
struct Define_Action_Function {
  std::string name;
  fn_params params;
  std::vector<tp_action> body;
  bool operator==(const Define_Action_Function&) const;
};
struct Define_Patch_Function {
  std::string name;
  fn_params params;
  std::vector<tp_patch> body;
  bool operator==(const Define_Patch_Function&) const = default;
};
struct Define_Action_Macro {
  std::string name;
  std::vector<tp_action> body;
  bool operator==(const Define_Action_Macro&) const;
};
struct Define_Patch_Macro {
  std::string name;
  std::vector<tp_patch> body;
  bool operator==(const Define_Patch_Macro&) const = default;
};
struct Launch_Action_Function {
  std::string name;  // as written
  fn_args args;
  bool operator==(const Launch_Action_Function&) const = default;
};
struct Launch_Action_Macro {
  std::string name;
  bool operator==(const Launch_Action_Macro&) const = default;
};
// INCLUDE: files of actions, parsed and run when the action runs, in the
// caller's scope.
struct Include {
  std::vector<std::string> files;
  bool operator==(const Include&) const = default;
};
// LOAD_TRA: translation files loaded into the top table.
struct Load_Tra {
  std::vector<std::string> files;
  bool operator==(const Load_Tra&) const = default;
};

// COPY_LARGE: files copied byte for byte, of any size, without patches.
struct Copy_Large {
  bool backup = true;  // false for "COPY_LARGE +"
  bool glob = false;
  std::vector<std::pair<std::string, std::string>> file_list;  // (source, destination)
  bool if_exists = false;
  bool operator==(const Copy_Large&) const = default;
};

// WARN text: shown, and the component is installed with warnings.
struct Warn {
  Dlg::tlk_string text;
  bool operator==(const Warn&) const = default;
};
// SILENT and VERBOSE: the messages of actions and patches to the log only, and back.
struct Silent {
  bool operator==(const Silent&) const = default;
};
struct Verbose {
  bool operator==(const Verbose&) const = default;
};

// DELETE and MOVE; "+" makes no backup.
struct Delete {
  bool backup = true;
  std::vector<std::string> files;
  bool operator==(const Delete&) const = default;
};
struct Move {
  bool backup = true;
  std::vector<std::pair<std::string, std::string>> files;  // (source, destination)
  bool operator==(const Move&) const = default;
};

// OUTER_INNER_PATCH and OUTER_INNER_PATCH_SAVE: patches on a buffer that
// holds the substituted text; nothing is written.
struct Outer_Inner_Patch {
  std::string text;
  std::vector<tp_patch> patches;
  bool operator==(const Outer_Inner_Patch&) const = default;
};
struct Outer_Inner_Patch_Save {
  tp_target target;
  std::string text;
  std::vector<tp_patch> patches;
  bool operator==(const Outer_Inner_Patch_Save&) const = default;
};

struct tp_action {
  std::variant<Copy, Copy_Random, Random_Seed, Compile, Mkdir, Require_File, Forbid_File, Append, Append_Col, Set_Col,
               Extend_Top, Extend_Bottom, At_Exit, At_Interactive_Exit, At_Uninstall, At_Interactive_Uninstall, Add_Kit,
               Add_Music, String_Set, Fail, Print, Action_If, Uninstall, Outer_Set, Outer_Sprint, Outer_Text_Sprint,
               Outer_For, Outer_While, Action_For_Each, Action_Match, Define_Action_Function, Define_Patch_Function,
               Define_Action_Macro, Define_Patch_Macro, Launch_Action_Function, Launch_Action_Macro, Include, Load_Tra,
               Warn, Silent, Verbose, Copy_Large, Action_Define_Array, Action_Define_Associative_Array,
               Action_Clear_Array, Action_Php_Each, Outer_Inner_Patch, Outer_Inner_Patch_Save, Delete, Move>
      node;
  bool operator==(const tp_action&) const;
};


// ---------------------------------------------------------------------------
// The file

struct Auto_Tra {
  std::string pattern;  // a directory; "%s" stands for the language's directory
  bool operator==(const Auto_Tra&) const = default;
};
struct Menu_Style {
  std::string style;
  bool operator==(const Menu_Style&) const = default;
};
struct Ask_Every_Component {
  bool operator==(const Ask_Every_Component&) const = default;
};
struct Always {
  std::vector<tp_action> actions;
  bool operator==(const Always&) const = default;
};

// The version shown after every component's name; the last one given holds.
struct Version {
  std::string version;
  bool operator==(const Version&) const = default;
};
// The readme files offered before the components, the first that exists shown.
struct Readme {
  std::vector<std::string> files;
  bool operator==(const Readme&) const = default;
};
// Accepted for the mods that write it; it changes nothing.
struct No_If_Eval_Bug {
  bool operator==(const No_If_Eval_Bug&) const = default;
};

using tp_flag = std::variant<Auto_Tra, Menu_Style, Ask_Every_Component, Always, Version, Readme, No_If_Eval_Bug>;

struct tp_language {
  std::string lang_name;
  std::string lang_dir;
  std::vector<std::string> lang_tra_files;
  bool operator==(const tp_language&) const = default;
};

struct Deprecated {
  Dlg::tlk_string message;
  bool operator==(const Deprecated&) const = default;
};
struct Require_Component {
  std::string file;
  int component = 0;
  Dlg::tlk_string message;
  bool operator==(const Require_Component&) const = default;
};

struct Label {
  std::string label;
  bool operator==(const Label&) const = default;
};
// The component's number, in place of the one after the previous component's.
struct Designated {
  int number = 0;
  bool operator==(const Designated&) const = default;
};
struct Install_By_Default {
  bool operator==(const Install_By_Default&) const = default;
};
// SUBCOMPONENT and FORCED_SUBCOMPONENT: the components with one question form a
// group of which one is installed; a forced group cannot be answered "no".
template <bool Forced>
struct Choice {
  Dlg::tlk_string question;
  std::optional<tp_expr> predicate;  // offered only when it is not 0
  bool operator==(const Choice&) const = default;
};
using Subcomponent = Choice<false>;
using Forced_Subcomponent = Choice<true>;
struct Group {
  Dlg::tlk_string group;
  bool operator==(const Group&) const = default;
};
struct Require_Predicate {
  tp_expr predicate;
  Dlg::tlk_string message;
  bool operator==(const Require_Predicate&) const = default;
};
struct Forbid_Component {
  std::string file;
  int component = 0;
  Dlg::tlk_string message;
  bool operator==(const Forbid_Component&) const = default;
};

using tp_component_flag = std::variant<Deprecated, Require_Component, Label, Designated, Install_By_Default,
                                       Subcomponent, Forced_Subcomponent, Group, Require_Predicate, Forbid_Component>;

struct tp_component {
  Dlg::tlk_string comp_name;
  std::vector<tp_action> comp_actions;
  std::vector<tp_component_flag> comp_flags;
  // The DESIGNATED number, else the previous component's plus 1 (0 for the
  // first): what the log, the backups and the requirements call the component.
  int comp_number = 0;
  std::optional<std::string> comp_label;
  bool operator==(const tp_component&) const = default;
};

struct tp_file {
  std::string backup;
  std::string author;
  bool support = false;  // SUPPORT in place of AUTHOR: `author` is where to report problems
  std::vector<tp_flag> flags;
  std::vector<tp_language> languages;
  std::vector<tp_component> components;    // in file order; see comp_number
  std::vector<std::string> allow_missing;  // upper case
  bool operator==(const tp_file&) const = default;
};

// The component whose comp_number is `number`, or null.
const tp_component* find_component(const tp_file& tp, int number);

// The install log, in the game folder.
inline constexpr const char* log_name = "Tarko.log";

// One line of the install log as read.
struct log_entry {
  std::string file;
  int language = 0;
  int component = 0;
  std::optional<std::string> name;
  bool operator==(const log_entry&) const = default;
};

}  // namespace Tp
