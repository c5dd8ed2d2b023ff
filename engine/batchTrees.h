#pragma once
// The NEXUS trees (and MRCA record lines) of the chromosomes one collection
// simulates. A batch keeps its own, so that the tree files never depend on
// how batches share threads; the driver writes them in batch order and only
// then numbers them: the tree number runs on through the chromosomes of a
// data set, so that every name of a trees block is unique. The streams keep
// their buffers from tree to tree.
#include <sstream>
#include <string>
#include <vector>

struct TBatchTrees {
  // One tree: its data set, the locus where it starts, and where its Newick
  // texts end in the streams.
  struct Tree {
    int simulation;
    int position;
    std::streamoff trueEnd;
    std::streamoff mutEnd;
  };
  std::vector<Tree> trees;
  std::ostringstream trueTrees;  // Newick texts for the genealogies file
  std::ostringstream mutTrees;   // Newick texts for the mutation-count file
  std::ostringstream mrcaLines;  // lines of the MRCA record (when it is kept)

  // Records a tree whose Newick texts were just added to the streams.
  void addTree(int simulation, int position) {
    trees.push_back({simulation, position, end(trueTrees), end(mutTrees)});
  }
  void clear() {
    trees.clear();
    for (std::ostringstream* s : {&trueTrees, &mutTrees, &mrcaLines}) {
      s->str(std::string());
      s->clear();
    }
  }
  // Appends the trees of another collection (a batch merged after this one).
  void append(const TBatchTrees& other) {
    const std::streamoff trueBase = end(trueTrees), mutBase = end(mutTrees);
    for (Tree t : other.trees) {
      t.trueEnd += trueBase;
      t.mutEnd += mutBase;
      trees.push_back(t);
    }
    trueTrees << other.trueTrees.str();
    mutTrees << other.mutTrees.str();
    mrcaLines << other.mrcaLines.str();
  }

 private:
  static std::streamoff end(std::ostringstream& s) {
    const std::streampos p = s.tellp();
    return p == std::streampos(-1) ? 0 : static_cast<std::streamoff>(p);
  }
};
