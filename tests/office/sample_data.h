// What the office tests read besides the document: a shell command's output
// (pdftotext, unzip), the engine's conversion of a document (to PDF, to
// CSV) and the sample's indicator table by level, to check the sample
// atlas's document against the data it was made from.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"

namespace p3test {

// The standard output of a shell command.
inline std::string ShellOutput(const std::string& cmd) {
  std::string out;
  if (FILE* f = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    ::pclose(f);
  }
  return out;
}

// The engine's conversion in folder (soffice --convert-to followed by args,
// its output discarded), in a profile of the test's own (folder/profile),
// for at most seconds: its exit status. The new profile is marked with the
// installation's build id as the office backend marks its engine's, so that
// the office sets it up in one start.
inline int OfficeConvert(const std::string& folder, const std::string& args, int seconds) {
  const std::string office = "/usr/lib/libreoffice/program/", profile = folder + "/profile";
  std::ifstream rc(office + "versionrc");
  for (std::string line; std::getline(rc, line);)
    if (line.rfind("buildid=", 0) == 0) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::filesystem::create_directories(profile + "/user/extensions");
      std::ofstream(profile + "/user/extensions/buildid", std::ios::binary) << line.substr(8);
      break;
    }
  const std::string cmd = "cd '" + folder + "' && timeout " + std::to_string(seconds) + " " + office +
                          "soffice --headless --norestore -env:UserInstallation=file://" + profile +
                          " --convert-to " + args + " >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

// The lines of one level (first cell) of the sample's indicator table
// (data/sample/indicators.csv), cells split at ";" and turned into UTF-8.
inline std::vector<std::vector<std::string>> SampleTableLines(const std::string& level) {
  std::ifstream f(std::string(P3_DATA) + "/sample/indicators.csv", std::ios::binary);
  std::istringstream in(p3::Cp1251ToUtf8(std::string(std::istreambuf_iterator<char>(f), {})));
  std::vector<std::vector<std::string>> r;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::stringstream ls(line);
    for (std::string c; std::getline(ls, c, ';');) cells.push_back(c);
    if (!cells.empty() && cells[0] == level) r.push_back(cells);
  }
  return r;
}

}  // namespace p3test
