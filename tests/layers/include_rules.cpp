/*
 * Checks a source tree against the layer order declared in its layers.txt files, and reports
 * includes and forward declarations that go against the order as well as weak declarations. A
 * Checker reads the orders first, from the root down, because resolving and judging an include
 * needs them. It then reads the sources of the root's members, judging includes on the way, and
 * judges forward declarations last, when the definitions have been gathered. Declarations are
 * looked for in the text as CodeOnly leaves it, with the same offsets as the original; include
 * lines are taken from the original, since CodeOnly blanks a quoted path.
 */
#include "layers/include_rules.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>
#include <tuple>

namespace layers_test {
namespace {

namespace fs = std::filesystem;

constexpr char kRulesFile[] = "layers.txt";

bool IsSource(const fs::path& p) {
  static const std::set<std::string> kExtensions = {".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inc", ".ipp"};
  return kExtensions.count(p.extension().string()) > 0;
}

// The root is the empty folder name, so its children come out without a leading slash, in the same
// form as the root-relative paths they are compared with.
std::string Join(const std::string& folder, const std::string& name) { return folder.empty() ? name : folder + "/" + name; }
std::string Shown(const std::string& folder) { return folder.empty() ? "the root" : folder + "/"; }

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The cast matters: isalnum is undefined for a negative char, which bytes of UTF-8 text can be.
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string Trimmed(const std::string& line) {
  const size_t a = line.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return line.substr(a, line.find_last_not_of(" \t\r") - a + 1);
}

// The words and marks of code: identifiers (numbers too), "::", and single characters.
struct Token {
  // A view into the scanned code, not a copy: the string given to Tokens must outlive the tokens.
  std::string_view text;
  size_t at = 0;  // offset in the text
};

// Splits code without judging it: "a::b<1>" gives a, ::, b, <, 1, >. Only "::" is joined, so "[["
// and ">>" arrive as two tokens each, and the callers match brackets and count angle depth on that
// basis.
std::vector<Token> Tokens(std::string_view code) {
  std::vector<Token> out;
  out.reserve(code.size() / 4);
  for (size_t i = 0; i < code.size();) {
    const char c = code[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (IsIdentifierChar(c)) {
      size_t j = i;
      while (j < code.size() && IsIdentifierChar(code[j])) ++j;
      out.push_back({code.substr(i, j - i), i});
      i = j;
    } else if (c == ':' && i + 1 < code.size() && code[i + 1] == ':') {
      out.push_back({code.substr(i, 2), i});
      i += 2;
    } else {
      out.push_back({code.substr(i, 1), i});
      ++i;
    }
  }
  return out;
}

// Looking at the first character is enough, because Tokens hands over whole words; the digit test
// keeps numbers out.
bool IsIdentifier(std::string_view t) {
  return !t.empty() && !std::isdigit(static_cast<unsigned char>(t[0])) && IsIdentifierChar(t[0]);
}

bool IsWeakWord(std::string_view t) { return t == "weak" || t == "__weak__" || t == "weakref" || t == "__weakref__"; }

// Offsets of the weak attributes and pragmas of the code.
std::vector<size_t> WeakMarks(const std::vector<Token>& t) {
  std::vector<size_t> out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].text == "__attribute__" || t[i].text == "__attribute") {
      // __attribute__((...)): the words inside the balanced parentheses.
      int depth = 0;
      // In __attribute__((weak)) the word stands at depth 2, and the attribute ends when the depth
      // is back at 0. One attribute gives at most one mark, placed where the attribute begins.
      for (size_t j = i + 1; j < t.size(); ++j) {
        if (t[j].text == "(") {
          ++depth;
        } else if (t[j].text == ")") {
          if (--depth <= 0) break;
        } else if (depth >= 2 && IsWeakWord(t[j].text)) {
          out.push_back(t[i].at);
          break;
        }
      }
    } else if (t[i].text == "[" && i + 1 < t.size() && t[i + 1].text == "[") {
      // [[gnu::weak]] and its spellings.
      for (size_t j = i + 2; j + 1 < t.size() && !(t[j].text == "]" && t[j + 1].text == "]"); ++j)
        if (IsWeakWord(t[j].text) && t[j - 1].text == "::") {
          // The word has to follow "::", so gnu::weak is marked while an attribute merely named
          // weak is not.
          out.push_back(t[i].at);
          break;
        }
    } else if (t[i].text == "#" && i + 2 < t.size() && t[i + 1].text == "pragma" && t[i + 2].text == "weak") {
      out.push_back(t[i].at);
    }
  }
  return out;
}

// The types the code defines: "class|struct|union|enum [words] Name [<...>] [final] [: bases] {"
// (a template's specialisations included).
std::set<std::string> DefinedTypes(const std::vector<Token>& t) {
  std::set<std::string> out;
  for (size_t i = 0; i < t.size(); ++i) {
    const std::string_view k = t[i].text;
    if (k != "class" && k != "struct" && k != "union" && k != "enum") continue;
    std::string_view name;
    size_t j = i + 1;
    // The last identifier of the head wins, so "class API ns::Name" gives Name, whatever words or
    // qualifiers stand before it. For "enum class X" both keywords lead to X, which the set keeps
    // once.
    for (; j < t.size() && (IsIdentifier(t[j].text) || t[j].text == "::"); ++j)
      if (IsIdentifier(t[j].text) && t[j].text != "final" && t[j].text != "class" && t[j].text != "struct")
        name = t[j].text;
    if (name.empty() || j >= t.size()) continue;
    if (t[j].text == "<") {  // a specialisation's arguments
      // Depth finds the closing mark of nested arguments: in "hash<Box<int>>" the first ">" brings
      // it from 2 to 1 and the second to 0. A ";" or "{" met earlier means these were no
      // arguments, and the candidate is dropped.
      int depth = 0;
      for (; j < t.size(); ++j) {
        if (t[j].text == "<") ++depth;
        else if (t[j].text == ">" && --depth == 0) break;
        else if (t[j].text == ";" || t[j].text == "{") break;
      }
      if (j >= t.size() || t[j].text != ">") continue;
      ++j;
      if (j < t.size() && t[j].text == "final") ++j;
      if (j >= t.size()) continue;
    }
    // Stopping at a parenthesis too keeps "for (struct P p : items) {" from being taken for a type
    // p with a base and a body.
    if (t[j].text == ":") {  // bases (or an enum's type): up to the body or the end of the statement
      while (j < t.size() && t[j].text != "{" && t[j].text != ";" && t[j].text != "(" && t[j].text != ")") ++j;
    }
    // Only a body makes a definition. "struct X;", "struct X* f()" and the "class T" of a
    // template's parameters end in another token and add nothing.
    if (j < t.size() && t[j].text == "{") out.emplace(name);
  }
  return out;
}

// "class X;" or "struct X;" at the start of a line (namespace level): the name, else "".
std::string ForwardDeclared(std::string_view code_line) {
  // rfind with position 0 is a test for a prefix, so an indented declaration, such as one nested
  // in a class, does not count.
  if (code_line.rfind("class ", 0) != 0 && code_line.rfind("struct ", 0) != 0) return "";
  const std::vector<Token> t = Tokens(code_line);
  if (t.size() < 3 || t.back().text != ";") return "";
  // Words between the keyword and the name are accepted, as in "class API Name;", but any mark
  // rules the line out: "class A::B;" gives nothing.
  for (size_t i = 1; i + 1 < t.size(); ++i)
    if (!IsIdentifier(t[i].text)) return "";
  return std::string(t[t.size() - 2].text);
}

// Stops at the first source found. The error_code calls make a folder that can't be walked end the
// loop instead of throwing.
bool HasSourceBelow(const fs::path& dir) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && IsSource(it->path())) return true;
  return false;
}

// The declared order of one folder.
struct Order {
  std::string folder;  // from the root; "" for the root
  struct Layer {
    std::vector<std::string> members;
    std::vector<std::string> uses;
    bool uses_everything = false;
    int line = 0;
  };
  std::vector<Layer> layers;
  std::map<std::string, int> layer_of;  // member -> index into layers
  std::vector<std::set<int>> allowed;   // per layer: the layers it may use (itself excluded)
  // Folders, from the root, where includes are also looked up. Resolve reads the root's list only.
  std::vector<std::string> search;
  std::vector<std::string> ignore;

  // The patterns are shell globs tried on a child's bare name, not on its path: "build*" takes in
  // build_debug.
  bool Ignored(const std::string& name) const {
    for (const std::string& g : ignore)
      if (fnmatch(g.c_str(), name.c_str(), 0) == 0) return true;
    return false;
  }
  // A layer declared with "*". Its files are still read, but their weak declarations and the
  // quoted includes that can't be found are not reported.
  bool Open(int layer) const { return layers[layer].uses_everything; }
  // The member of this folder that holds `path` (from the root), or "".
  std::string MemberOf(const std::string& path) const {
    // The path has to lie under the folder, since its length plus the slash is cut off unchecked.
    // For folder "src", "src/net/a.cpp" becomes "net/a.cpp" and its member is net.
    const std::string rest = folder.empty() ? path : path.substr(folder.size() + 1);
    const size_t slash = rest.find('/');
    const std::string first = rest.substr(0, slash);
    if (layer_of.count(first)) return first;
    // "." stands for the loose files of the folder that have no entry of their own. A path that
    // goes on into an unnamed subfolder does not fall under it.
    if (slash == std::string::npos && layer_of.count(".")) return ".";
    return "";
  }
};

class Checker {
 public:
  explicit Checker(fs::path root) : root_(std::move(root)) {}

  Report Run() {
    // Leaving here is needed, because everything after it relies on the root's order being in
    // orders_.
    if (!fs::is_regular_file(root_ / kRulesFile)) {
      report_.errors.push_back("no " + std::string(kRulesFile) + " at the root " + root_.string());
      return report_;
    }
    ReadOrder("");
    const Order& top = orders_.at("");
    for (const auto& e : fs::directory_iterator(root_)) {
      const std::string name = e.path().filename().string();
      if (top.Ignored(name)) continue;
      // A folder must be named itself: MemberOf sees a bare name without a slash and would put the
      // folder under ".", which is meant for files.
      const std::string member = e.is_directory() ? (top.layer_of.count(name) ? name : "") : top.MemberOf(name);
      // Nothing is lost without a message: an unplaced child that holds sources was already
      // reported by ReadOrder.
      if (member.empty()) continue;
      const bool open = top.Open(top.layer_of.at(member));
      if (e.is_regular_file()) {
        if (IsSource(e.path())) ReadFile(name, open);
        continue;
      }
      std::error_code ec;
      for (fs::recursive_directory_iterator it(e.path(), ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && IsSource(it->path()))
          ReadFile(fs::relative(it->path(), root_).generic_string(), open);
    }
    // Has to wait for the last file, because the definition that makes a declaration acceptable
    // may stand in any of them.
    CheckForwardDeclarations();
    // Directory iteration has no fixed order, so the findings are sorted to give the same report
    // on every machine.
    std::sort(report_.back_edges.begin(), report_.back_edges.end(), [](const BackEdge& a, const BackEdge& b) {
      return std::tie(a.folder, a.file, a.line) < std::tie(b.folder, b.file, b.line);
    });
    std::sort(report_.weak_declarations.begin(), report_.weak_declarations.end(),
              [](const WeakDeclaration& a, const WeakDeclaration& b) { return std::tie(a.file, a.line) < std::tie(b.file, b.line); });
    std::sort(report_.upward_declarations.begin(), report_.upward_declarations.end(),
              [](const UpwardDeclaration& a, const UpwardDeclaration& b) {
                return std::tie(a.file, a.line, a.name) < std::tie(b.file, b.line, b.name);
              });
    return report_;
  }

 private:
  void Error(const std::string& text) { report_.errors.push_back(text); }

  // Parses one folder's rules, compares them with what is on disk, stores the closed order and
  // goes on into members with rules of their own. Problems are collected instead of ending the
  // read, so one run can show several of them.
  void ReadOrder(const std::string& folder) {
    const fs::path dir = folder.empty() ? root_ : root_ / folder;
    const std::string where = Join(folder, kRulesFile);
    Order order;
    order.folder = folder;
    std::ifstream in(dir / kRulesFile);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      line = line.substr(0, line.find('#'));
      const std::vector<std::string> words = Words(line);
      if (words.empty()) continue;
      const std::string at = where + ":" + std::to_string(number) + ": ";
      if (words[0] == "search" || words[0] == "ignore") {
        if (!folder.empty()) Error(at + "'" + words[0] + "' belongs in the root's " + kRulesFile);
        auto& list = words[0] == "search" ? order.search : order.ignore;
        list.insert(list.end(), words.begin() + 1, words.end());
        continue;
      }
      // In "net store: base *", net and store share one layer, which names base and, through the
      // star, may use everything in this folder. Members sharing a layer may also use each other.
      const size_t colon = line.find(':');
      if (colon == std::string::npos) {
        Error(at + "a layer is written 'name [name...]: [uses...]'");
        continue;
      }
      Order::Layer layer;
      layer.line = number;
      layer.members = Words(line.substr(0, colon));
      for (const std::string& use : Words(line.substr(colon + 1))) {
        if (use == "*")
          layer.uses_everything = true;
        else
          layer.uses.push_back(use);
      }
      if (layer.members.empty()) Error(at + "a layer names no child");
      for (const std::string& m : layer.members) {
        if (order.layer_of.count(m)) Error(at + "'" + m + "' is named twice");
        // The layer is appended only after this loop, so the current size is the index it will
        // get.
        order.layer_of[m] = static_cast<int>(order.layers.size());
        if (m != "." && !fs::exists(dir / m)) Error(at + "'" + m + "' is no child of " + Shown(folder));
      }
      order.layers.push_back(layer);
    }
    // Checked once all lines are read, so a layer may name one declared further down.
    for (const Order::Layer& layer : order.layers)
      for (const std::string& use : layer.uses)
        if (!order.layer_of.count(use))
          Error(where + ":" + std::to_string(layer.line) + ": '" + use + "' is no layer of " + Shown(folder));
    // Every child with sources has its place.
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (order.layer_of.count(name) || order.Ignored(name)) continue;
      if (e.is_directory() && HasSourceBelow(e.path()))
        Error(where + ": the folder '" + Join(folder, name) + "' has sources but no place in the order");
      else if (e.is_regular_file() && IsSource(e.path()) && !order.layer_of.count("."))
        Error(where + ": the file '" + Join(folder, name) + "' has no place in the order");
    }
    // Must come before the order is stored, because orders_ takes a copy and MayUse reads the
    // `allowed` sets from it.
    Close(&order, where);
    orders_[folder] = order;
    for (const auto& [member, index] : order.layer_of) {
      (void)index;
      // "." is left out because its rules file would be this same one, and the recursion would not
      // end.
      if (member != "." && fs::is_regular_file(dir / member / kRulesFile)) ReadOrder(Join(folder, member));
    }
  }

  // What each layer may use, through the layers it names; a declared cycle is an error.
  void Close(Order* order, const std::string& where) {
    const int n = static_cast<int>(order->layers.size());
    // The layers named directly, as indices. Unknown names, reported already, are dropped, and so
    // is a layer's mention of itself, which therefore is no cycle.
    std::vector<std::set<int>> direct(n);
    for (int i = 0; i < n; ++i)
      for (const std::string& use : order->layers[i].uses) {
        auto it = order->layer_of.find(use);
        if (it != order->layer_of.end() && it->second != i) direct[i].insert(it->second);
      }
    order->allowed.assign(n, {});
    for (int i = 0; i < n; ++i) {
      // The star is not handed on: a layer that uses this one gains only the names written beside
      // the star, because the walk below follows `direct`.
      if (order->layers[i].uses_everything) {
        for (int j = 0; j < n; ++j)
          if (j != i) order->allowed[i].insert(j);
        continue;
      }
      // Follows the names step by step: with "a: b" and "b: c", a starts from b, then adds c, and
      // may use both.
      std::vector<int> stack(direct[i].begin(), direct[i].end());
      while (!stack.empty()) {
        const int j = stack.back();
        stack.pop_back();
        // Coming back to the starting layer is a declared cycle. With "a: b" and "b: a" each of
        // the two lines is reported. A layer is reached only through a member's name, so
        // members.front() exists here.
        if (j == i) {
          Error(where + ":" + std::to_string(order->layers[i].line) + ": the layer of '" +
                order->layers[i].members.front() + "' reaches itself again through what it uses");
          continue;
        }
        // Only a layer seen for the first time is expanded, which ends the walk even when other
        // layers form a cycle among themselves.
        if (order->allowed[i].insert(j).second) stack.insert(stack.end(), direct[j].begin(), direct[j].end());
      }
    }
  }

  // The file an include names, from the root, or "" when it is none of the tree's.
  std::string Resolve(const std::string& file, const std::string& written, bool quoted) const {
    // The first candidate that exists wins: beside the including file for the quoted form, then
    // the root, then the search folders in their written order.
    std::vector<fs::path> candidates;
    if (quoted) candidates.push_back(fs::path(file).parent_path() / written);
    candidates.push_back(written);
    for (const std::string& s : orders_.at("").search) candidates.push_back(fs::path(s) / written);
    for (const fs::path& c : candidates) {
      // Normalising gives one spelling per file: "../base/b.h" from src/net/a.cpp becomes
      // src/base/b.h, which MemberOf can split. A path still beginning with ".." lies outside the
      // tree and is passed over.
      const fs::path rel = c.lexically_normal();
      if (rel.empty() || *rel.begin() == "..") continue;
      std::error_code ec;
      if (fs::is_regular_file(root_ / rel, ec)) return rel.generic_string();
    }
    return "";
  }

  void ReadFile(const std::string& file, bool open) {
    ++report_.files_read;
    std::string text;
    {
      std::ifstream in(root_ / file, std::ios::binary);
      std::ostringstream all;
      all << in.rdbuf();
      text = all.str();
    }
    ReadDeclarations(file, text, open);
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      size_t i = line.find_first_not_of(" \t");
      if (i == std::string::npos || line[i] != '#') continue;
      i = line.find_first_not_of(" \t", i + 1);
      if (i == std::string::npos || line.compare(i, 7, "include") != 0) continue;
      i = line.find_first_not_of(" \t", i + 7);
      // An include through a macro ends here, and so does #include_next, whose "_next" follows the
      // seven letters compared above.
      if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) continue;
      const bool quoted = line[i] == '"';
      const size_t end = line.find(quoted ? '"' : '>', i + 1);
      if (end == std::string::npos) continue;
      const std::string written = line.substr(i + 1, end - i - 1);
      const std::string target = Resolve(file, written, quoted);
      if (target.empty()) {
        // An angle include that isn't found is taken for a system or library header. A quoted one
        // is expected to be in the tree, unless the file's layer is open.
        if (quoted && !open)
          Error(file + ":" + std::to_string(number) + ": \"" + written +
                "\" is found nowhere the check looks (beside the file, under the root or a 'search' folder)");
        continue;
      }
      ++report_.includes_followed;
      Check(file, number, written, target);
    }
  }

  // The weak declarations of a product file; the types a file defines and declares ahead.
  void ReadDeclarations(const std::string& file, const std::string& text, bool open) {
    // CodeOnly keeps the length and the line breaks, so an offset found in `code` points to the
    // same place in `text`.
    const std::string code = CodeOnly(text);
    const std::vector<Token> tokens = Tokens(code);
    // The plain search spares most files the token walk; every word IsWeakWord accepts contains
    // "weak".
    if (!open && code.find("weak") != std::string::npos) {
      for (size_t at : WeakMarks(tokens)) {
        const int line = 1 + static_cast<int>(std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        // The quoted line comes from the original text, where comments and literals are still
        // readable. On a last line without a newline the length is too large, and substr cuts it
        // at the end.
        const size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        report_.weak_declarations.push_back({file, line, Trimmed(text.substr(start, text.find('\n', at) - start))});
      }
    }
    // Definitions in open layers are gathered too, since a declaration may be satisfied by any
    // file the declaring one may use.
    for (const std::string& name : DefinedTypes(tokens)) defined_in_[name].insert(file);
    int number = 1;
    for (size_t start = 0; start < code.size();) {
      size_t end = code.find('\n', start);
      if (end == std::string::npos) end = code.size();
      const std::string name = ForwardDeclared(std::string_view(code).substr(start, end - start));
      if (!name.empty()) forward_.push_back({file, number, name});
      start = end + 1;
      ++number;
    }
  }

  // Each forward declaration of a type the tree defines only where the declaring file may not reach.
  void CheckForwardDeclarations() {
    for (const Forward& f : forward_) {
      auto it = defined_in_.find(f.name);
      // A type defined in none of the files read, such as a library's, has no place in the order
      // to judge.
      if (it == defined_in_.end()) continue;
      BackEdge first;
      bool reachable = false;
      // Several files can define the same name. One that the declaring file may use is enough to
      // accept the declaration; otherwise the first by path is the one reported.
      for (const std::string& definer : it->second) {
        BackEdge edge;
        if (definer == f.file || MayUse(f.file, definer, &edge)) {
          reachable = true;
          break;
        }
        if (first.file.empty()) first = edge;
      }
      if (!reachable)
        report_.upward_declarations.push_back(
            {f.file, f.line, f.name, first.target, first.folder, first.from, first.to});
    }
  }

  // Whether `file` may use `target` by the declared orders; when not, `edge` says where the order
  // breaks. A target in no layer is `no_layer` (where given) and counts as usable.
  bool MayUse(const std::string& file, const std::string& target, BackEdge* edge, std::string* no_layer = nullptr) {
    // Starts at the root and goes down while both files share a member that has its own rules. For
    // src/ui/a.cpp and src/net/b.h, the root sees src twice, and the order of src then compares ui
    // with net.
    std::string folder;
    for (;;) {
      const Order& order = orders_.at(folder);
      const std::string from = order.MemberOf(file), to = order.MemberOf(target);
      if (to.empty()) {
        if (no_layer) *no_layer = folder;
        return true;
      }
      if (from.empty()) return true;  // the using file is checked where its own layer is declared
      const int a = order.layer_of.at(from), b = order.layer_of.at(to);
      // Two members of one layer may use each other freely. Within a single member the next order
      // down decides, and without one there is nothing to forbid.
      if (a == b) {
        const std::string inner = Join(folder, from);
        if (from == to && from != "." && orders_.count(inner)) {
          folder = inner;
          continue;
        }
        return true;
      }
      if (order.allowed[a].count(b)) return true;
      *edge = {file, 0, "", target, folder, from, to};
      return false;
    }
  }

  void Check(const std::string& file, int line, const std::string& written, const std::string& target) {
    BackEdge edge;
    // "-" marks "not set", because the empty string is already the root's name.
    std::string no_layer = "-";
    if (MayUse(file, target, &edge, &no_layer)) {
      if (no_layer != "-")
        Error(file + ":" + std::to_string(line) + ": \"" + written + "\" names " + target +
              ", which is in no layer of " + Shown(no_layer));
      return;
    }
    // MayUse knows only the two paths, so the include's line and spelling are filled in here.
    edge.line = line;
    edge.written = written;
    report_.back_edges.push_back(edge);
  }

  struct Forward {
    std::string file;
    int line = 0;
    std::string name;
  };

  fs::path root_;
  // Keyed by folder from the root, "" being the root itself; a folder without a rules file has no
  // entry.
  std::map<std::string, Order> orders_;
  Report report_;
  std::map<std::string, std::set<std::string>> defined_in_;  // type -> the files that define it
  std::vector<Forward> forward_;
};

}  // namespace

std::map<std::string, int> Report::CountByFolder() const {
  std::map<std::string, int> out;
  for (const BackEdge& e : back_edges) ++out[e.folder];
  return out;
}

Report CheckTree(const std::filesystem::path& root) { return Checker(root).Run(); }

// One indented line per finding, errors first; a report without findings gives an empty string.
std::string Describe(const Report& report) {
  std::string out;
  for (const std::string& e : report.errors) out += "  " + e + "\n";
  for (const BackEdge& e : report.back_edges)
    out += "  " + e.file + ":" + std::to_string(e.line) + ": \"" + e.written + "\" - " + Shown(e.folder) + ": " +
           e.from + " may not use " + e.to + "\n";
  for (const WeakDeclaration& w : report.weak_declarations)
    out += "  " + w.file + ":" + std::to_string(w.line) + ": a weak declaration (" + w.text +
           "): call up through an interface the higher layer registers\n";
  for (const UpwardDeclaration& u : report.upward_declarations)
    out += "  " + u.file + ":" + std::to_string(u.line) + ": declares " + u.name + ", defined only above it (" +
           u.defined_in + ") - " + Shown(u.folder) + ": " + u.from + " may not use " + u.to + "\n";
  return out;
}

// Overwrites comments and the contents of literals with spaces, so words inside them are not taken
// for code. Newlines stay and the length is unchanged, which lets callers use offsets and line
// numbers from the result on the original.
std::string CodeOnly(const std::string& text) {
  std::string out = text;
  const size_t n = text.size();
  auto blank = [&](size_t from, size_t to) {
    for (size_t k = from; k < to && k < n; ++k)
      if (out[k] != '\n') out[k] = ' ';
  };
  for (size_t i = 0; i < n;) {
    const char c = text[i];
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      size_t end = text.find('\n', i);
      if (end == std::string::npos) end = n;
      blank(i, end);
      i = end;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      // A comment that is never closed runs to the end of the text.
      end = end == std::string::npos ? n : end + 2;
      blank(i, end);
      i = end;
    } else if (c == '"' && i > 0 && text[i - 1] == 'R' && (i < 2 || !IsIdentifierChar(text[i - 2]) ||
                                                         text[i - 2] == 'u' || text[i - 2] == '8' || text[i - 2] == 'U' ||
                                                         text[i - 2] == 'L')) {
      // R"delimiter( ... )delimiter"
      const size_t open = text.find('(', i + 1);
      if (open == std::string::npos) break;
      // The closing mark carries the delimiter: in R"x(a)b")x" the inner )b" does not end the
      // literal, only )x" does.
      const std::string close = ")" + text.substr(i + 1, open - i - 1) + "\"";
      size_t end = text.find(close, open + 1);
      end = end == std::string::npos ? n : end + close.size();
      blank(i + 1, end - 1);
      i = end;
    } else if (c == '"' || c == '\'') {
      if (c == '\'' && i > 0 && IsIdentifierChar(text[i - 1])) {
        // A digit separator (1'000), unless the word before is a character literal's prefix.
        size_t w = i;
        while (w > 0 && IsIdentifierChar(text[w - 1])) --w;
        const std::string word = text.substr(w, i - w);
        // In 1'000 the word before the quote is "1", so just the quote is stepped over. In u8'a'
        // it is a literal's prefix, and the quote opens a literal.
        if (word != "u" && word != "U" && word != "L" && word != "u8") {
          ++i;
          continue;
        }
      }
      // A backslash takes the next character with it, so an escaped quote doesn't end the literal.
      // An unescaped newline does, which keeps a stray quote from blanking the lines after it. The
      // step of two may pass the end of the text; blank stops there.
      size_t j = i + 1;
      while (j < n && text[j] != c && text[j] != '\n') j += text[j] == '\\' ? 2 : 1;
      blank(i + 1, j);
      i = j + 1;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace layers_test
