/*
 * Runs the conversions between model files and Demes models, then ends the program without
 * simulating. runDemesCommand checks which conversion options are given and hands the run to
 * toDemes or fromDemes. Each reads a ploidy (2 by default) and builds its whole text: a Demes YAML
 * from a model read as a run would read it, or a model file from a resolved Demes graph with the
 * given samples and block. Only then does writeNewFile write the text, and it refuses any path
 * that already exists. A refusal yields status 1 and a finished conversion yields 0.
 */
#include "driver/demesCommands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "demes/demesResolve.h"
#include "demes/demesToModel.h"
#include "demes/demesWriter.h"
#include "demes/modelToDemes.h"
#include "driver/commandLine.h"
#include "driver/masterSettings.h"
#include "driver/optionChecks.h"
#include "driver/runOptions.h"
#include "estimation/templates.h"
#include "model/modelReader.h"
#include "model/simSettings.h"
#include "support/anyoption.h"

namespace {

const char* value(AnyOption& opt, const char* name) { return opt.getValue(name); }

// The string must be strictly longer than the ending, so "x.tpl" matches ".tpl" but ".tpl" alone
// does not.
bool endsWith(const std::string& s, const char* end) {
  const size_t n = std::strlen(end);
  return s.size() > n && s.compare(s.size() - n, n, end) == 0;
}

// Writes a new file; a file that exists is left as it is and refused.
bool writeNewFile(const std::string& path, const std::string& text) {
  // O_CREAT with O_EXCL fails with EEXIST if the path exists, so checking and creating happen in
  // one step and an existing file is never truncated. The process umask narrows 0666.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST)
      std::cerr << "\"" << path << "\" exists already: it is not replaced. Remove it or name another file.\n";
    else
      std::cerr << "Cannot create \"" << path << "\": " << std::strerror(errno) << "\n";
    return false;
  }
  size_t done = 0;
  // write may take only part of the text, so the loop resumes from done. EINTR retries, while any
  // other error or a zero-byte write stops the loop early, and the size check below catches that.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // errno is saved before close so that the message names the write or fsync error, not close's. A
  // failed file is unlinked, so no partial file keeps the new name.
  const bool ok = done == text.size() && ::fsync(fd) == 0;
  const int saved = errno;
  if (::close(fd) != 0 || !ok) {
    std::cerr << "Cannot write \"" << path << "\": " << std::strerror(ok ? errno : saved) << "\n";
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

bool readPloidy(AnyOption& opt, int& ploidy) {
  ploidy = 2;
  const char* text = value(opt, "ploidy");
  if (text == nullptr) return true;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // The whole text must be a decimal number: for "2x", end stops at 'x', and for "", end stays at
  // text. Both are refused. The range is checked on the long, before narrowing to int.
  if (end == text || *end != '\0' || v < 1 || v > 1000) {
    std::cerr << "--ploidy " << text << ": the ploidy is a whole number of genes per individual, "
              << "from 1 to 1000 (2 for diploids)\n";
    return false;
  }
  ploidy = static_cast<int>(v);
  return true;
}

// The model text of -i, or of -t with the one row of -f; its name in messages.
bool modelText(AnyOption& opt, std::string& text, std::string& source, std::string& fileName) {
  // This RunOptions is filled from opt only to learn which input was given. It is not kept.
  RunOptions run;
  if (!chooseInputRoute(opt, run)) return false;
  if (!run.useTemplate) {
    fileName = run.modelFileName.c_str();
    // Templates and Demes files given with -i are refused by extension alone, before any reading,
    // with a hint at the right option.
    if (endsWith(fileName, ".tpl")) {
      std::cerr << "\"" << fileName << "\" is a template: give it with -t and its values with -f "
                << "(brimvane -t " << fileName << " -f values.def --to-demes model.yaml)\n";
      return false;
    }
    if (endsWith(fileName, ".yaml") || endsWith(fileName, ".yml")) {
      std::cerr << "\"" << fileName << "\" is a Demes model already: --from-demes makes a model file of it\n";
      return false;
    }
    source = "model file \"" + fileName + "\"";
    if (readTextFile(fileName, text)) return true;
    std::cerr << "Cannot read the model file \"" << fileName << "\": " << std::strerror(errno) << "\n";
    return false;
  }
  // A template needs its definition file. With a prior file, it is accepted only when
  // recomputeComplexParams is set.
  if (!run.defFileGiven || (run.priorFileGiven && !run.recomputeComplexParams)) {
    std::cerr << "--to-demes takes a model file (-i), or a template (-t) with a definition file "
                 "of one row (-f, or -F with the prior file -e for complex parameters)\n";
    return false;
  }
  TSimSettings master;
  if (!prepareMasterSettings(master, run)) return false;
  // A single model is written, so exactly one row of values is needed. A definition file of 3 rows
  // is refused, and the message names the count.
  if (master.numValueRows != 1) {
    std::cerr << "--to-demes writes one model: the definition file \"" << run.defFileName
              << "\" has " << master.numValueRows << " rows of values, it needs one\n";
    return false;
  }
  // Row 0 of the values fills the template, and the model text is then taken from
  // master.modelText.
  if (!master.createParFileFromTemplateFile(run.templateFileName, 0)) return false;
  text = master.modelText;
  fileName = run.templateFileName.c_str();
  source = "template \"" + fileName + "\" with the values of \"" + std::string(run.defFileName.c_str()) + "\"";
  return true;
}

int toDemes(AnyOption& opt, const std::string& output) {
  int ploidy = 0;
  std::string text, source, fileName;
  if (!readPloidy(opt, ploidy) || !modelText(opt, text, source, fileName)) return 1;
  TSimSettings settings;
  TModelLines lines;
  if (!readModelWithLines(settings, text, source, lines)) return 1;
  std::string yaml;
  std::string left;  // demes no lineage ever reaches, or only as a sample joins another
  try {
    const TDemesGraph graph = modelToDemes(TModelSource{settings, lines, text, source, fileName}, ploidy);
    // Demes named in the model text but absent from the graph are collected here. They are
    // reported only once the file is written.
    for (const std::string& name : demeNamesOf(text, lines))
      if (!graph.deme(name)) left += (left.empty() ? "" : ", ") + name;
    yaml = writeDemesYaml(graph);
  } catch (const TDemesError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  if (!writeNewFile(output, yaml)) return 1;
  if (!left.empty())
    std::cout << "Note: not written as demes, as they hold no lineage for any time (unused, or holding "
                 "a sample that joins another deme at once, which the metadata keeps): "
              << left << "\n";
  std::cout << "Demes model of " << source << " written to \"" << output << "\" (sizes in individuals of "
            << ploidy << " genes)\n";
  return 0;
}

// "a/ooa.yaml" -> "a/ooa.par": the model file beside the Demes file.
std::string modelFileBeside(const std::string& yaml) {
  // A dot marks an extension only after the last slash and not as the name's first character. So
  // "a.b/model" gives "a.b/model.par" and "dir/.hidden" gives "dir/.hidden.par".
  const size_t slash = yaml.find_last_of('/');
  const size_t dot = yaml.find_last_of('.');
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (extension ? yaml.substr(0, dot) : yaml) + ".par";
}

// The block line written into the model when --block is absent.
const char kDefaultBlock[] = "FREQ 1 0 1.25e-8 OUTEXP";

int fromDemes(AnyOption& opt, const std::string& input) {
  int ploidy = 0;
  if (!readPloidy(opt, ploidy)) return 1;
  const char* samples = value(opt, "samples");
  if (samples == nullptr) {
    std::cerr << "--from-demes needs the samples: --samples name=genes[@generations],... (for example "
                 "--samples A=20,B=10@500)\n";
    return 1;
  }
  const char* block = value(opt, "block");
  std::string yaml;
  if (!readTextFile(input, yaml)) {
    std::cerr << "Cannot read the Demes model \"" << input << "\": " << std::strerror(errno) << "\n";
    return 1;
  }
  // The output path comes from the input's name alone, and writeNewFile refuses it if it exists.
  const std::string output = modelFileBeside(input);
  TDemesImport made;
  try {
    // Loading, resolving, converting to generations and making the model text are one chain. A
    // TDemesError at any step stops the command before writing.
    const TDemesGraph graph = inGenerations(resolveDemes(loadDemesYaml(yaml)));
    made = demesToModel(graph, parseDemesSamples(samples), block ? block : kDefaultBlock, ploidy, input);
  } catch (const TDemesError& e) {
    std::cerr << "Cannot import the Demes model \"" << input << "\": " << e.what() << "\n";
    return 1;
  }
  // The model as a run would read it: refused here, before anything is written.
  TSimSettings settings;
  TModelLines lines;
  // On refusal, the list maps each deme number of the made model to its Demes name, such as " 0 A,
  // 1 B", so the reader's message can be traced back to the Demes file.
  if (!readModelWithLines(settings, made.text, "model made from \"" + input + "\"", lines)) {
    std::cerr << "(nothing is written; its block line is that of --block, its demes those of the Demes file "
                 "in its order:";
    for (size_t i = 0; i < made.demes.size(); ++i) std::cerr << (i ? ", " : " ") << i << " " << made.demes[i];
    std::cerr << ")\n";
    return 1;
  }
  if (!writeNewFile(output, made.text)) return 1;
  for (const std::string& note : made.notes) std::cout << "Note: " << note << "\n";
  std::cout << "Model file of the Demes model \"" << input << "\" written to \"" << output
            << "\" (sizes in genes: " << ploidy << " per individual)\n";
  return 0;
}

}  // namespace

// The checks run in order: both directions are refused together, and a modifier without a
// direction is refused, naming the first of samples, block and ploidy that was given. --samples or
// --block with --to-demes is also refused. --ploidy is accepted with either direction.
int runDemesCommand(AnyOption& opt) {
  const char* to = value(opt, "to-demes");
  const char* from = value(opt, "from-demes");
  const char* samples = value(opt, "samples");
  const char* block = value(opt, "block");
  const char* ploidy = value(opt, "ploidy");
  // With none of the five options given, the normal run goes on.
  if (!to && !from && !samples && !block && !ploidy) return CONTINUE_RUN;
  if (to && from) {
    std::cerr << "--to-demes and --from-demes: one conversion at a time\n";
    return 1;
  }
  if (!to && !from) {
    std::cerr << (samples ? "--samples" : block ? "--block" : "--ploidy")
              << " goes with --from-demes (or --ploidy with --to-demes)\n";
    return 1;
  }
  if (to && (samples || block)) {
    std::cerr << (samples ? "--samples" : "--block") << " goes with --from-demes, not --to-demes\n";
    return 1;
  }
  if (to) return toDemes(opt, to);
  return fromDemes(opt, from);
}
