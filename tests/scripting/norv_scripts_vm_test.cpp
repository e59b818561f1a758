// The script library over a demo folder and a user folder of the test's own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scripting/library/norv_scripts_vm.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using scripting::NorvScript;
using scripting::NorvScriptLibraryError;
using E = scripting::NorvScriptLibraryError::Case;

namespace {

class ScriptLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the demo folder is created here. The user folder is left out so that a test can show a
    // save creating it.
    fs::create_directories(demo);
    tavelle::test::write_bytes(demo / "01_draw-grid.jsx", "// grid\n");
    tavelle::test::write_bytes(demo / "star.jsx", "// star\n");
  }
  // Both folder functions capture the fixture, so the returned object must not outlive the test.
  // Without a user folder the function itself is empty, rather than one that answers nothing.
  scripting::NorvScriptsVM makeVM(bool withUserFolder = true) {
    scripting::NorvScriptsVM::Folder user;
    if (withUserFolder) user = [this] { return std::optional<fs::path>(userDir); };
    return scripting::NorvScriptsVM(user, [this] { return std::optional<fs::path>(demo); });
  }
  // Prefixes each file name with its origin, since a demo and a user script may share a name, as
  // the two star.jsx do.
  std::vector<std::string> names(const scripting::NorvScriptsVM& vm) const {
    std::vector<std::string> out;
    for (const auto& s : vm.scripts.get()) out.push_back((s.builtin ? "demo:" : "user:") + s.url.filename().string());
    return out;
  }
  // Reduces a result to its error kind; nullopt means the call succeeded, which lets success and
  // failure share one table column.
  static std::optional<E> errorOf(const scripting::NorvScriptLibraryResult& r) {
    if (const auto* e = std::get_if<NorvScriptLibraryError>(&r)) return e->kind;
    return std::nullopt;
  }

  // Must stay declared before the two paths, whose initialisers use it; members are initialised in
  // declaration order.
  tavelle::test::TempDir tmp;
  fs::path demo = tmp / "demo";
  fs::path userDir = tmp / "user" / "Scripts";
};

}  // namespace

TEST_F(ScriptLibrary, SaveChecksNameSizeAndExistingFiles) {
  auto vm = makeVM();
  std::string cluster = "e\xCC\x81";  // e and a combining acute: one character the user sees
  std::string atLimit;
  // Each cluster is three bytes and two code points, so this text has 600000 bytes and 400000 code
  // points but 200000 visible characters. It is accepted and one more "x" is refused, which shows
  // that the limit counts visible characters.
  for (int i = 0; i < 200000; ++i) atLimit += cluster;

  struct Case {
    const char* name;
    std::string source;
    bool overwrite;
    std::optional<E> error;
  };
  // The rows share one library and build on each other: "x" is first written, then refused as
  // existing, then replaced through "x.jsx", which names the same file. Names are trimmed and an
  // extension in any letter case becomes ".jsx", while another dot or a path separator is refused.
  const std::vector<Case> cases = {
      {"  Duplicate Selection.JSX ", "a();", false, std::nullopt},
      {"big", atLimit, false, std::nullopt},
      {"bigger", atLimit + "x", false, E::tooBig},
      {"blank", " \n\t ", false, E::emptySource},
      {"my.script", "a();", false, E::badName},
      {"../evil", "a();", false, E::badName},
      {"x", "first", false, std::nullopt},
      {"x", "second", false, E::exists},
      {"x.jsx", "third", true, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(vm.save_script(c.name, c.source, c.overwrite)), c.error) << c.name;

  // The name arrived with outer spaces and ".JSX"; the user folder did not exist before this save.
  EXPECT_TRUE(fs::exists(userDir / "Duplicate Selection.jsx"));
  EXPECT_FALSE(fs::exists(userDir / "bigger.jsx"));
  EXPECT_EQ(tavelle::test::read_bytes(userDir / "x.jsx"), "third");
  // The selection moves to the script saved last.
  EXPECT_EQ(vm.selection.get(), userDir / "x.jsx");
  const auto again = vm.save_script("x", "fourth", false);
  ASSERT_TRUE(std::holds_alternative<NorvScriptLibraryError>(again));
  // The message carries the final file name with its extension, though only "x" was passed in.
  EXPECT_EQ(std::get<NorvScriptLibraryError>(again).description(),
            "A script named 'x.jsx' already exists \xE2\x80\x94 pass overwrite:true to replace it.");

  auto noFolder = makeVM(false);
  EXPECT_EQ(errorOf(noFolder.save_script("y", "a();", false)), E::noFolder);
}

TEST_F(ScriptLibrary, NewScriptsTakeTheNextFreeNumberAndOpenInTheConsole) {
  fs::create_directories(userDir);
  tavelle::test::write_bytes(userDir / "New Script.jsx", "keep");
  tavelle::test::write_bytes(userDir / "New Script 2.jsx", "keep");
  auto vm = makeVM();
  std::vector<fs::path> opened;
  vm.on_open_console = [&](const NorvScript& s) { opened.push_back(s.url); };

  // The unnumbered name and 2 are taken, so the search reaches 3; the unnumbered file counts as
  // the first, and there is no "New Script 1".
  const auto created = vm.create_new_script();
  ASSERT_TRUE(created);
  EXPECT_EQ(created->url, userDir / "New Script 3.jsx");
  EXPECT_FALSE(created->builtin);
  EXPECT_EQ(opened, std::vector<fs::path>{userDir / "New Script 3.jsx"});
  EXPECT_EQ(vm.selection.get(), created->url);
  // Only the header up to the first bare "//" line is compared, so the body of the template can
  // change without touching this test. The first header line repeats the file name without its
  // extension.
  const std::string text = tavelle::test::read_bytes(created->url);
  EXPECT_EQ(text.substr(0, text.find("\n//\n")),
            "// New Script 3\n// New Norvane script (JSX).\n"
            "// Runs against the active document \xE2\x80\x94 edit below, then press Run.");
  EXPECT_EQ(tavelle::test::read_bytes(userDir / "New Script.jsx"), "keep");

  auto noFolder = makeVM(false);
  // Failure is an empty result plus a message in the output, not an exception.
  EXPECT_FALSE(noFolder.create_new_script());
  EXPECT_EQ(noFolder.output.get(), "The user Scripts folder is not available.");
}

TEST_F(ScriptLibrary, RenameKeepsTheExtensionAndNeverReplacesAnotherScript) {
  fs::create_directories(userDir);
  tavelle::test::write_bytes(userDir / "a.js", "A");
  tavelle::test::write_bytes(userDir / "b.jsx", "B");
  auto vm = makeVM();
  std::vector<std::pair<fs::path, fs::path>> moved;
  vm.on_script_moved = [&](const fs::path& from, const fs::path& to) { moved.emplace_back(from, to); };
  const NorvScript a{userDir / "a.js", false};
  const NorvScript b{userDir / "b.jsx", false};

  // After trimming this is the name the script already has, so the current path comes back as a
  // success and no move is reported.
  auto same = vm.rename_script(a, " a.js ");
  ASSERT_TRUE(std::holds_alternative<fs::path>(same));
  EXPECT_EQ(std::get<fs::path>(same), a.url);
  EXPECT_TRUE(moved.empty());

  // A name without an extension takes the old one, so "b" becomes b.js and not b.jsx.
  EXPECT_EQ(errorOf(vm.rename_script(a, "b")), std::nullopt);  // b.js does not clash with b.jsx
  EXPECT_TRUE(fs::exists(userDir / "b.js"));
  const NorvScript bjs{userDir / "b.js", false};

  const auto taken = vm.rename_script(bjs, "B");  // case only, onto nothing: goes ahead
  EXPECT_EQ(errorOf(taken), std::nullopt);
  tavelle::test::write_bytes(userDir / "c.js", "C");
  // The target is B.js, which now belongs to a different script, so the rename is refused and the
  // payload names the file in the way.
  const auto clash = vm.rename_script({userDir / "c.js", false}, "B");
  ASSERT_EQ(errorOf(clash), E::nameTaken);
  EXPECT_EQ(std::get<NorvScriptLibraryError>(clash).payload, "B.js");
  // Still "A": this is the original a.js after two renames, untouched by the refused one.
  EXPECT_EQ(tavelle::test::read_bytes(userDir / "B.js"), "A");
  EXPECT_EQ(tavelle::test::read_bytes(userDir / "c.js"), "C");
  EXPECT_EQ(tavelle::test::read_bytes(b.url), "B");
  // Where letter case counts, a case-only rename onto another script is refused too.
  tavelle::test::write_bytes(userDir / "d.jsx", "d");
  tavelle::test::write_bytes(userDir / "D.jsx", "D");
  EXPECT_EQ(errorOf(vm.rename_script({userDir / "d.jsx", false}, "D")), E::nameTaken);
  EXPECT_EQ(tavelle::test::read_bytes(userDir / "D.jsx"), "D");

  EXPECT_EQ(errorOf(vm.rename_script({demo / "star.jsx", true}, "x")), E::readOnly);
  // The flag says it is not built in, yet it lies outside the user folder, so the location is
  // checked as well as the flag.
  EXPECT_EQ(errorOf(vm.rename_script({tmp / "elsewhere.jsx", false}, "x")), E::readOnly);
  EXPECT_EQ(errorOf(vm.rename_script(b, "no/slash")), E::badName);
  // The moves are a.js to b.js and b.js to B.js. Refused renames and the unchanged name must not
  // be reported, or listeners would follow a file that never moved.
  EXPECT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved.back(), std::make_pair(bjs.url, userDir / "B.js"));
  EXPECT_EQ(vm.selection.get(), userDir / "B.js");
}

TEST_F(ScriptLibrary, ListOrderSelectionDeleteAndLookup) {
  fs::create_directories(userDir);
  // The text file, and the directory with a script extension made below, must both stay out of the
  // list.
  for (const char* f : {"Script 10.jsx", "Script 9.jsx", "star.jsx", "notes.txt"})
    tavelle::test::write_bytes(userDir / f, "x");
  fs::create_directories(userDir / "folder.jsx");
  auto vm = makeVM();
  EXPECT_EQ(names(vm), (std::vector<std::string>{"demo:01_draw-grid.jsx", "user:Script 9.jsx", "user:Script 10.jsx",
                                                 "demo:star.jsx", "user:star.jsx"}));
  // A new library selects the first entry of the sorted list.
  EXPECT_EQ(vm.selection.get(), demo / "01_draw-grid.jsx");

  // Demos are never deleted; a user script is, and the first entry is selected again.
  vm.delete_selected();
  EXPECT_TRUE(fs::exists(demo / "01_draw-grid.jsx"));
  // Selection is by path, so it can be set directly; the delete acts on whatever is selected at
  // that moment.
  vm.selection.set(userDir / "Script 9.jsx");
  vm.delete_selected();
  EXPECT_FALSE(fs::exists(userDir / "Script 9.jsx"));
  EXPECT_EQ(vm.selection.get(), demo / "01_draw-grid.jsx");

  // The query is trimmed and matches without the leading number, the hyphen or the extension, as
  // the display name "Draw Grid" does.
  ASSERT_TRUE(vm.find_script("  draw grid "));
  EXPECT_EQ(vm.find_script("draw grid")->url, demo / "01_draw-grid.jsx");
  EXPECT_EQ(vm.find_script("SCRIPT 10")->url, userDir / "Script 10.jsx");
  // Two scripts have this name; the first in list order wins, which is the demo.
  EXPECT_EQ(vm.find_script("star.jsx")->builtin, true);
  EXPECT_FALSE(vm.find_script(" "));
  EXPECT_FALSE(vm.find_script("nothing"));

  const auto listing = vm.tool_listing();
  // Five scripts were listed and Script 9 was deleted. The last of the four left is the user's
  // star.jsx, hence "imported".
  ASSERT_EQ(listing.size(), 4u);
  EXPECT_EQ(listing[0].name, "01_draw-grid.jsx");
  EXPECT_EQ(listing[0].display_name, "Draw Grid");
  EXPECT_EQ(listing[0].kind, "demo");
  EXPECT_EQ(listing[3].kind, "imported");
}

TEST_F(ScriptLibrary, ImportReplacesOnlyWithAWholeCopyAndLeavesASelfImportAlone) {
  fs::create_directories(userDir);
  tavelle::test::write_bytes(userDir / "keep.jsx", "old");
  tavelle::test::write_bytes(userDir / "self.jsx", "mine");
  tavelle::test::write_bytes(tmp / "keep.jsx", "new");
  auto vm = makeVM();
  // Set away from the default first entry, so that an import resetting the selection would show
  // below.
  vm.selection.set(demo / "star.jsx");

  // The last path is self.jsx again, spelled through "..". Comparing path text would miss that,
  // and copying a file onto itself could lose its content.
  vm.import_scripts({tmp / "keep.jsx", userDir / "self.jsx", tmp / "missing.jsx", userDir / ".." / "Scripts" / "self.jsx"});
  EXPECT_EQ(tavelle::test::read_bytes(userDir / "keep.jsx"), "new");
  EXPECT_EQ(tavelle::test::read_bytes(userDir / "self.jsx"), "mine");
  EXPECT_FALSE(fs::exists(userDir / "missing.jsx"));
  EXPECT_EQ(vm.selection.get(), demo / "star.jsx");

  // A copy that fails keeps the script it would have replaced.
  fs::create_directories(tmp / "unreadable.jsx");
  tavelle::test::write_bytes(userDir / "unreadable.jsx", "safe");
  vm.import_scripts({tmp / "unreadable.jsx"});
  EXPECT_EQ(tavelle::test::read_bytes(userDir / "unreadable.jsx"), "safe");
  std::vector<std::string> left;
  // Lists the whole folder so that a temporary file left by the failed copy would show. Directory
  // iteration has no fixed order, hence the sort.
  for (const auto& e : fs::directory_iterator(userDir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"keep.jsx", "self.jsx", "unreadable.jsx"}));
}
