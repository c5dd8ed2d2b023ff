#include "driver/runFile.h"

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>

#include "support/anyoption.h"
#include "support/public.h"

char const* const kRunFileName = "brv_run.txt";

namespace {

bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A run of separators counts as one, and there is no quoting. For example, "-n 10  -d" gives "-n",
// "10", "-d", and a name containing blanks splits into several tokens.
std::vector<std::string> splitAtWhiteSpace(char const* text) {
  std::vector<std::string> tokens;
  std::string token;
  for (char const* p = text; *p != '\0'; ++p) {
    if (!isSeparator(*p)) {
      token += *p;
    } else if (!token.empty()) {
      tokens.push_back(token);
      token.clear();
    }
  }
  if (!token.empty()) tokens.push_back(token);
  return tokens;
}

// The folder of line 1 without the carriage return of a file written on
// Windows or blanks an editor left after the name.
void trimLineEnd(my_string& line) {
  int n = line.length();
  while (n > 0 && isSeparator(line[n - 1])) --n;
  if (n < line.length()) line.remove(n, line.length() - n);
}

}  // namespace

void ArgumentVector::assign(char const* programName, std::vector<std::string> const& tokens) {
  texts.clear();
  texts.push_back(programName);
  texts.insert(texts.end(), tokens.begin(), tokens.end());
  pointers.clear();
  // The pointers are taken only once texts is complete, since later insertions could move the
  // strings. The final nullptr keeps the C convention that argv[argc] is null.
  for (std::string& text : texts) pointers.push_back(&text[0]);
  pointers.push_back(nullptr);
}

bool assignNewCmdLine(my_string const& line, int& argc, char**& argv, ArgumentVector& newArg) {
  std::vector<std::string> const tokens = splitAtWhiteSpace(line.c_str());
  if (tokens.empty()) {
    std::cerr << "No options specified on command line" << std::endl;
    return false;
  }
  // The caller's program name stays first. The fallback is used when argc is 0.
  newArg.assign(argc > 0 ? argv[0] : "brimvane", tokens);
  argc = newArg.argc();
  argv = newArg.argv();
  return true;
}

bool readRunFile(AnyOption& opt, my_string const& currentFolder, int& argc, char**& argv,
                 ArgumentVector& newArg) {
  std::cout << "brv was launched without any argument: attempting to read file \""
            << kRunFileName << "\"" << std::endl;
  std::ifstream runFile(kRunFileName);
  if (!runFile) {
    std::cerr << "Unable to find file \"" << kRunFileName << "\" in current directory("
              << currentFolder << ")" << std::endl;
    opt.printUsage();
    return false;
  }
  my_string path;
  my_string options;
  std::cout << "\"" << kRunFileName << "\" contains" << std::endl;
  // The byte order mark is skipped first so that it does not become part of the path.
  skipByteOrderMark(runFile);
  path.read_line(runFile);
  trimLineEnd(path);
  std::cout << "   Path: " << path << "\n";
  options.read_line(runFile);
  std::cout << "   Command line options: " << options << "\n";
  // The options are line 2 alone: options written on a later line would be
  // left out, and the run would not be the one asked for.
  std::string later;
  // Counting starts at 3 because two lines have already been read. Lines holding only whitespace
  // are allowed.
  for (int line = 3; std::getline(runFile, later); ++line) {
    if (later.find_first_not_of(" \t\r\v\f") == std::string::npos) continue;
    std::cerr << "Line " << line << " of \"" << kRunFileName << "\" holds \"" << later
              << "\": the options must all stand on line 2, the only line of options read"
              << std::endl;
    return false;
  }
  runFile.close();
  if (path.is_null()) {
    std::cerr << "  No path specified in file \"" << kRunFileName << "\"" << std::endl;
    opt.printUsage();
    return false;
  }
  // The folder changes before the options are parsed, so relative file names in them resolve
  // against the path.
  if (chdir(path.c_str()) != 0) {
    std::cerr << "\nUnable to find path \n"
              << path << " \n specified in file \"" << kRunFileName << "\"" << std::endl;
    return false;
  }
  if (!assignNewCmdLine(options, argc, argv, newArg)) {
    opt.printUsage();
    return false;
  }
  return true;
}
