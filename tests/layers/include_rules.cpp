#include "layers/include_rules.h"

#include <fnmatch.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <tuple>

namespace layers_test {
namespace {

namespace fs = std::filesystem;

constexpr char kRulesFile[] = "layers.txt";

bool IsSource(const fs::path& p) {
  static const std::set<std::string> kExtensions = {".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inc", ".ipp"};
  return kExtensions.count(p.extension().string()) > 0;
}

std::string Join(const std::string& folder, const std::string& name) { return folder.empty() ? name : folder + "/" + name; }
std::string Shown(const std::string& folder) { return folder.empty() ? "the root" : folder + "/"; }

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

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
  std::vector<std::string> search;
  std::vector<std::string> ignore;

  bool Ignored(const std::string& name) const {
    for (const std::string& g : ignore)
      if (fnmatch(g.c_str(), name.c_str(), 0) == 0) return true;
    return false;
  }
  bool Open(int layer) const { return layers[layer].uses_everything; }
  // The member of this folder that holds `path` (from the root), or "".
  std::string MemberOf(const std::string& path) const {
    const std::string rest = folder.empty() ? path : path.substr(folder.size() + 1);
    const size_t slash = rest.find('/');
    const std::string first = rest.substr(0, slash);
    if (layer_of.count(first)) return first;
    if (slash == std::string::npos && layer_of.count(".")) return ".";
    return "";
  }
};

class Checker {
 public:
  explicit Checker(fs::path root) : root_(std::move(root)) {}

  Report Run() {
    if (!fs::is_regular_file(root_ / kRulesFile)) {
      report_.errors.push_back("no " + std::string(kRulesFile) + " at the root " + root_.string());
      return report_;
    }
    ReadOrder("");
    const Order& top = orders_.at("");
    for (const auto& e : fs::directory_iterator(root_)) {
      const std::string name = e.path().filename().string();
      if (top.Ignored(name)) continue;
      const std::string member = e.is_directory() ? (top.layer_of.count(name) ? name : "") : top.MemberOf(name);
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
    std::sort(report_.back_edges.begin(), report_.back_edges.end(), [](const BackEdge& a, const BackEdge& b) {
      return std::tie(a.folder, a.file, a.line) < std::tie(b.folder, b.file, b.line);
    });
    return report_;
  }

 private:
  void Error(const std::string& text) { report_.errors.push_back(text); }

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
        order.layer_of[m] = static_cast<int>(order.layers.size());
        if (m != "." && !fs::exists(dir / m)) Error(at + "'" + m + "' is no child of " + Shown(folder));
      }
      order.layers.push_back(layer);
    }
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
    Close(&order, where);
    orders_[folder] = order;
    for (const auto& [member, index] : order.layer_of) {
      (void)index;
      if (member != "." && fs::is_regular_file(dir / member / kRulesFile)) ReadOrder(Join(folder, member));
    }
  }

  // What each layer may use, through the layers it names; a declared cycle is an error.
  void Close(Order* order, const std::string& where) {
    const int n = static_cast<int>(order->layers.size());
    std::vector<std::set<int>> direct(n);
    for (int i = 0; i < n; ++i)
      for (const std::string& use : order->layers[i].uses) {
        auto it = order->layer_of.find(use);
        if (it != order->layer_of.end() && it->second != i) direct[i].insert(it->second);
      }
    order->allowed.assign(n, {});
    for (int i = 0; i < n; ++i) {
      if (order->layers[i].uses_everything) {
        for (int j = 0; j < n; ++j)
          if (j != i) order->allowed[i].insert(j);
        continue;
      }
      std::vector<int> stack(direct[i].begin(), direct[i].end());
      while (!stack.empty()) {
        const int j = stack.back();
        stack.pop_back();
        if (j == i) {
          Error(where + ":" + std::to_string(order->layers[i].line) + ": the layer of '" +
                order->layers[i].members.front() + "' reaches itself again through what it uses");
          continue;
        }
        if (order->allowed[i].insert(j).second) stack.insert(stack.end(), direct[j].begin(), direct[j].end());
      }
    }
  }

  // The file an include names, from the root, or "" when it is none of the tree's.
  std::string Resolve(const std::string& file, const std::string& written, bool quoted) const {
    std::vector<fs::path> candidates;
    if (quoted) candidates.push_back(fs::path(file).parent_path() / written);
    candidates.push_back(written);
    for (const std::string& s : orders_.at("").search) candidates.push_back(fs::path(s) / written);
    for (const fs::path& c : candidates) {
      const fs::path rel = c.lexically_normal();
      if (rel.empty() || *rel.begin() == "..") continue;
      std::error_code ec;
      if (fs::is_regular_file(root_ / rel, ec)) return rel.generic_string();
    }
    return "";
  }

  void ReadFile(const std::string& file, bool open) {
    ++report_.files_read;
    std::ifstream in(root_ / file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      size_t i = line.find_first_not_of(" \t");
      if (i == std::string::npos || line[i] != '#') continue;
      i = line.find_first_not_of(" \t", i + 1);
      if (i == std::string::npos || line.compare(i, 7, "include") != 0) continue;
      i = line.find_first_not_of(" \t", i + 7);
      if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) continue;
      const bool quoted = line[i] == '"';
      const size_t end = line.find(quoted ? '"' : '>', i + 1);
      if (end == std::string::npos) continue;
      const std::string written = line.substr(i + 1, end - i - 1);
      const std::string target = Resolve(file, written, quoted);
      if (target.empty()) {
        if (quoted && !open)
          Error(file + ":" + std::to_string(number) + ": \"" + written +
                "\" is found nowhere the check looks (beside the file, under the root or a 'search' folder)");
        continue;
      }
      ++report_.includes_followed;
      Check(file, number, written, target);
    }
  }

  void Check(const std::string& file, int line, const std::string& written, const std::string& target) {
    std::string folder;
    for (;;) {
      const Order& order = orders_.at(folder);
      const std::string from = order.MemberOf(file), to = order.MemberOf(target);
      if (to.empty()) {
        Error(file + ":" + std::to_string(line) + ": \"" + written + "\" names " + target +
              ", which is in no layer of " + Shown(folder));
        return;
      }
      if (from.empty()) return;  // the including file is checked where its own layer is declared
      const int a = order.layer_of.at(from), b = order.layer_of.at(to);
      if (a == b) {
        const std::string inner = Join(folder, from);
        if (from == to && from != "." && orders_.count(inner)) {
          folder = inner;
          continue;
        }
        return;
      }
      if (!order.allowed[a].count(b)) report_.back_edges.push_back({file, line, written, target, folder, from, to});
      return;
    }
  }

  fs::path root_;
  std::map<std::string, Order> orders_;
  Report report_;
};

}  // namespace

std::map<std::string, int> Report::CountByFolder() const {
  std::map<std::string, int> out;
  for (const BackEdge& e : back_edges) ++out[e.folder];
  return out;
}

Report CheckTree(const std::filesystem::path& root) { return Checker(root).Run(); }

std::string Describe(const Report& report) {
  std::string out;
  for (const std::string& e : report.errors) out += "  " + e + "\n";
  for (const BackEdge& e : report.back_edges)
    out += "  " + e.file + ":" + std::to_string(e.line) + ": \"" + e.written + "\" - " + Shown(e.folder) + ": " +
           e.from + " may not use " + e.to + "\n";
  return out;
}

}  // namespace layers_test
