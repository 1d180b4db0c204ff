// The include check: the source tree's folders are layers, and every #include runs down (or across
// within one layer), never up.
//
// A folder whose children are layers carries a file `layers.txt`, one line per layer, bottom first:
//
//   # comment
//   search platform storelink           folders an include is also looked up under (root file only)
//   ignore build* .*                    children that are not part of the tree (root file only)
//   base: velm_platform_export.h        a layer, then ':' and the layers it may use
//   win win32.h: base                   several children on one line are one layer: they may use each
//                                       other and share what the line lets them use
//   tests: *                            '*': may use everything (tests, benchmarks, tools)
//
// A child is a subfolder, a file directly in the folder, or '.' for the files directly in the folder
// that no line names. What a layer may use is what its line names, and what those may use in turn.
// A subfolder that is a layer and carries a `layers.txt` of its own is checked inside by the same
// rules; the check starts at the root's file and follows only those listed.
//
// An include is read from every source file under the root's layers. It is resolved as the build
// resolves it: a quoted name first beside the including file, then (quoted or not) under the root and
// under each `search` folder; an angle-bracket name found nowhere there is the system's. The include
// is then checked in the deepest layered folder that holds both files: the layer of the including
// file must be allowed to use the layer of the included one.
//
// Two ways up that need no include are checked as well:
// - a weak declaration or definition in the product (any layer but those marked '*'):
//   `__attribute__((weak))` (also among other attributes, `weakref`, the `__weak__` spelling),
//   `[[gnu::weak]]`, `#pragma weak`. A lower layer that calls a higher one through a weak symbol
//   depends on it without saying so; it goes through an interface the higher layer registers.
// - a forward declaration at namespace level (`class X;`, `struct X;` at the start of a line) of a
//   type whose every definition in the tree lies in layers the declaring file may not use: the
//   lower layer names, and so reaches, a type of a higher one. A type the tree does not define (the
//   system's) is not looked at.
#pragma once
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace layers_test {

// One include that runs against the declared order.
struct BackEdge {
  std::string file;      // the including file, from the root
  int line = 0;          // 1-based
  std::string written;   // the include as written, without delimiters
  std::string target;    // the included file, from the root
  std::string folder;    // the folder whose order it breaks ("" for the root)
  std::string from;      // the including file's layer there
  std::string to;        // the included file's layer there
};

// A weak declaration in the product.
struct WeakDeclaration {
  std::string file;  // from the root
  int line = 0;      // 1-based
  std::string text;  // the line, trimmed
};

// A forward declaration of a type that only layers above the declaring file define.
struct UpwardDeclaration {
  std::string file;        // the declaring file, from the root
  int line = 0;            // 1-based
  std::string name;        // the type
  std::string defined_in;  // a file that defines it
  std::string folder;      // the folder whose order it breaks ("" for the root)
  std::string from;        // the declaring file's layer there
  std::string to;          // the defining file's layer there
};

struct Report {
  std::vector<BackEdge> back_edges;
  std::vector<WeakDeclaration> weak_declarations;
  std::vector<UpwardDeclaration> upward_declarations;
  // Faults of the declared order itself, or includes the check cannot follow: each makes the check fail.
  std::vector<std::string> errors;
  int files_read = 0;
  int includes_followed = 0;  // includes that resolved to a file of the tree
  // Back edges per folder ("" for the root).
  std::map<std::string, int> CountByFolder() const;
};

// Checks the tree under `root` (which must carry a layers.txt).
Report CheckTree(const std::filesystem::path& root);

// The source text with comments and the contents of string and character literals blanked out (line
// breaks kept, so line numbers stay).
std::string CodeOnly(const std::string& text);

// One line per back edge, weak or upward declaration and error, for a test's failure message.
std::string Describe(const Report& report);

}  // namespace layers_test
