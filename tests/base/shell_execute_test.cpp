// Shell execution without a shell: arguments, folders, error codes and
// their texts, the opener, parameter splitting.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/shell_execute.h"
#include "platform/files.h"
#include "temp_folders.h"

namespace {
// The opener is a process of its own: waited for up to a minute, ten times
// what a busy machine takes.
bool WaitForFile(const std::string& sysPath) {
  for (int i = 0; i < 6000; ++i) {
    // An existing but empty file does not count, since its writer may not have got to the content
    // yet.
    if (p3::FileExists(sysPath) && p3::FileSize(sysPath) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The mode is set by a separate chmod after the file is closed, because the mode of a file made by
// fopen is subject to the umask. The error cases below depend on the exact execute bits.
void WriteScript(const std::string& osPath, const std::string& body, mode_t mode) {
  FILE* f = std::fopen(osPath.c_str(), "w");
  std::fputs(body.c_str(), f);
  std::fclose(f);
  ::chmod(osPath.c_str(), mode);
}
}  // namespace

TEST(ShellExecute, RunsProgramsWithoutShell) {
  TempDir dir;
  // The script writes its working folder and each argument on a line.
  WriteScript(dir.Os() + "/args.sh",
              "#!/bin/sh\nout=\"$PWD/out.txt\"\n: > \"$out.tmp\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> "
              "\"$out.tmp\"; done\nmv \"$out.tmp\" \"$out\"\n",
              0755);
  ::mkdir((dir.Os() + "/work").c_str(), 0755);
  std::string err = "unchanged";
  // The quoted "b c" stays one argument and the doubled quote inside "q""q" becomes a single one.
  // $HOME, the semicolon and the backquotes must arrive literally, which shows that no shell read
  // the line.
  int32_t r = K_ShellExecute("run", dir.Sys() + "args.sh", -1, &err, "a \"b c\" $HOME ;echo `x` \"q\"\"q\"",
                             dir.Sys() + "work");
  EXPECT_GT(r, 32);
  EXPECT_EQ(err, "unchanged");
  // The script writes to a temporary name and renames it at the end, so once out.txt appears it is
  // complete. It lands in work because the script uses its working folder.
  ASSERT_TRUE(WaitForFile(dir.Sys() + "work\\out.txt"));
  EXPECT_EQ(p3::ReadFileBytes(dir.Sys() + "work\\out.txt"), "a\nb c\n$HOME\n;echo\n`x`\nq\"q\n");

  // Codes above 32 mean success, lower ones are errors. A missing file in an existing folder gives
  // 2; a missing folder gives 3, whether it belongs to the file or is the working folder. Without
  // the execute bit (plain.txt) the result is 5, and an executable file in no runnable format
  // (junk.bin) gives 11.
  struct {
    const char* verb;
    std::string file, dir;
    int32_t code;
    const char* text;
  } cases[] = {
      {"run", dir.Sys() + "missing.exe", "", 2, "The specified file was not found"},
      {"open", dir.Sys() + "missing.doc", "", 2, "The specified file was not found"},
      {"run", dir.Sys() + "nodir\\x.exe", "", 3, "The specified path was not found"},
      {"run", dir.Sys() + "args.sh", dir.Sys() + "nodir", 3, "The specified path was not found"},
      {"run", dir.Sys() + "plain.txt", "", 5, "The operating system denied access to the specified file"},
      {"run", dir.Sys() + "junk.bin", "", 11, "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image)"},
      {"run", "", "", 2, "The specified file was not found"},
  };
  WriteScript(dir.Os() + "/plain.txt", "text", 0644);
  WriteScript(dir.Os() + "/junk.bin", "\x01\x02junk", 0755);
  for (auto& c : cases) {
    std::string text;
    EXPECT_EQ(K_ShellExecute(c.verb, c.file, -1, &text, "", c.dir), c.code) << c.file;
    EXPECT_EQ(text, c.text) << c.file;
    EXPECT_EQ(K_ShellExecute(c.verb, c.file, -1, nullptr, "", c.dir), c.code) << c.file;
  }
  std::string t = "keep";
  // A code without a text returns false and leaves the string as it was.
  EXPECT_FALSE(K_ShellErrorText(4, t));
  EXPECT_EQ(t, "keep");
}

TEST(ShellExecute, OpenGoesToTheOpener) {
  TempDir dir;
  WriteScript(dir.Os() + "/opener.sh",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + dir.Os() + "/opened.tmp\"\nmv \"" + dir.Os() +
                  "/opened.tmp\" \"" + dir.Os() + "/opened.txt\"\n",
              0755);
  WriteScript(dir.Os() + "/doc file.htm", "<html/>", 0644);
  K_SetShellOpener(dir.Os() + "/opener.sh");
  // The verb is matched regardless of case, and the parameters are dropped: the opener prints one
  // line per argument, and only the document's path in system form comes back, its space intact.
  EXPECT_GT(K_ShellExecute("Open", dir.Sys() + "doc file.htm", -1, nullptr, "ignored", ""), 32);
  ASSERT_TRUE(WaitForFile(dir.Sys() + "opened.txt"));
  EXPECT_EQ(p3::ReadFileBytes(dir.Sys() + "opened.txt"), dir.Os() + "/doc file.htm\n");
  ::unlink((dir.Os() + "/opened.txt").c_str());
  // The earlier opened.txt is removed first, or WaitForFile would return at once with the previous
  // result.
  EXPECT_GT(K_ShellExecute("", "http://example.org/a b", -1, nullptr, "", ""), 32);
  ASSERT_TRUE(WaitForFile(dir.Sys() + "opened.txt"));
  EXPECT_EQ(p3::ReadFileBytes(dir.Sys() + "opened.txt"), "http://example.org/a b\n");

  // a scheme starts with a letter: "--help:x" is a file name, and what the
  // opener gets is that file's full name, never an option
  ::unlink((dir.Os() + "/opened.txt").c_str());
  std::string missing;
  EXPECT_EQ(K_ShellExecute("open", dir.Sys() + "--help:x", -1, &missing, "", ""), 2);
  EXPECT_EQ(missing, "The specified file was not found");
  const std::string prevDir = p3::GetCurrentDir();
  p3::SetCurrentDir(dir.Sys());
  WriteScript(dir.Os() + "/--help:x", "text", 0644);
  EXPECT_GT(K_ShellExecute("open", "--help:x", -1, nullptr, "", ""), 32);
  // The folder is restored before the assertion, which leaves the test on failure. The opener does
  // not need it, as it gets the full name.
  p3::SetCurrentDir(prevDir);
  ASSERT_TRUE(WaitForFile(dir.Sys() + "opened.txt"));
  EXPECT_EQ(p3::ReadFileBytes(dir.Sys() + "opened.txt"), dir.Os() + "/--help:x\n");
  EXPECT_EQ(K_ShellExecute("open", "1http:x", -1, &missing, "", ""), 2);

  // The document exists here, so 31 comes from the opener that cannot be started.
  K_SetShellOpener(dir.Os() + "/no-such-opener");
  std::string text;
  EXPECT_EQ(K_ShellExecute("open", dir.Sys() + "doc file.htm", -1, &text, "", ""), 31);
  EXPECT_EQ(text, "There is no application associated with the given filename extension");
  K_SetShellOpener("");
}

// Blanks and tabs separate, and runs of them add no empty parameters. Quotes only switch splitting
// off and on, so x"y z"w joins to one parameter, and a bare pair of quotes still yields an empty
// one.
TEST(ShellExecute, SplitParameters) {
  struct {
    const char* in;
    std::vector<std::string> out;
  } cases[] = {
      {"", {}},
      {"  a  b ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"y z\"w", {"xy zw"}},
      {"\"\"", {""}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"a\tb", {"a", "b"}},
  };
  for (auto& c : cases) EXPECT_EQ(K_SplitParameters(c.in), c.out) << c.in;
}
