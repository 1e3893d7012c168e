// doorconsole serve: the page's files, read once at start into memory, and
// xterm.js's CommonJS modules made into one script the page can load.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "doorconsole/serve.h"
#include "support/shipped_file.h"

namespace {

// Debian's xterm.js: the style sheet (libjs-xterm) and the modules
// (node-xterm); DOORCONSOLE_XTERM_DIR names a tree with both for a test.
constexpr const char *XTERM_CSS = "/usr/share/javascript/xterm/xterm.css";
constexpr const char *XTERM_MODULES = "/usr/share/nodejs/xterm/lib";

bool read_file(const std::string &path, std::string *out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *out = text.str();
  return true;
}

bool module_name(const std::string &name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '/' || c == '-';
  });
}

// Every module as a function of (exports, require, module) in a table by
// its name below the lib directory ("public/Terminal"); the page's own
// require() resolves the relative names.
bool xterm_bundle(const std::string &dir, std::string *out) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::pair<std::string, std::string>> modules;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    const std::string path = it->path().string();
    if (!path.ends_with(".js") || path.ends_with(".test.js")) continue;
    const std::string name = path.substr(dir.size() + 1, path.size() - dir.size() - 4);
    std::string source;
    if (!module_name(name) || !read_file(path, &source)) continue;
    modules.emplace_back(name, source);
  }
  if (ec || modules.empty()) return false;
  std::sort(modules.begin(), modules.end());
  *out = "var XTERM_MODULES = {\n";
  for (const auto &[name, source] : modules) {
    *out +=
        serve_json_string(name) + ": function (exports, require, module) {\n" + source + "\n},\n";
  }
  *out += "};\n";
  return true;
}

}  // namespace

bool serve_files_load(std::map<std::string, ServeFile> *files, std::string *error,
                      std::string *warning) {
  const std::string page = suite_shipped_file("console/index.html");
  const std::string dir = page.substr(0, page.rfind('/') + 1);
  const struct {
    const char *route;
    const char *name;
    const char *type;
  } PAGE[] = {
      {"/", "index.html", "text/html; charset=utf-8"},
      {"/console.js", "console.js", "text/javascript; charset=utf-8"},
      {"/console.css", "console.css", "text/css; charset=utf-8"},
  };
  for (const auto &f : PAGE) {
    ServeFile file{f.type, ""};
    if (page.empty() || !read_file(dir + f.name, &file.body)) {
      *error = "the page's files are missing (" + dir + f.name + ")";
      return false;
    }
    (*files)[f.route] = file;
  }
  const char *override_dir = std::getenv("DOORCONSOLE_XTERM_DIR");
  const std::string css = override_dir ? std::string(override_dir) + "/xterm.css" : XTERM_CSS;
  const std::string modules = override_dir ? std::string(override_dir) + "/lib" : XTERM_MODULES;
  ServeFile sheet{"text/css; charset=utf-8", ""};
  ServeFile script{"text/javascript; charset=utf-8", ""};
  if (!read_file(css, &sheet.body) || !xterm_bundle(modules, &script.body)) {
    *warning = "xterm.js is not installed (" + css + ", " + modules +
               ": Debian's libjs-xterm and node-xterm): the node list works, the screens do not";
    script.body = "var XTERM_MODULES = null;\n";
  }
  (*files)["/xterm/xterm.css"] = sheet;
  (*files)["/xterm/xterm.js"] = script;
  return true;
}
