// What the office tests read besides the document: a shell command's output
// (pdftotext, unzip) and the sample's indicator table by level, to check the
// sample atlas's document against the data it was made from.
#pragma once

#include <cstdio>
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
