// doorconsole serve: the sysop's consoles in a browser. The pieces that need
// no network library: the options, the access token and the page's files.
#pragma once

#include <map>
#include <string>
#include <vector>

// What `serve` was asked for on its command line.
struct ServeOptions {
  std::string address = "127.0.0.1";
  int port = 8023;     // 0: one the system picks (printed on start)
  std::string origin;  // the public origin behind a reverse proxy, "https://host"
};

// Parses `serve`'s arguments; false (and `error`) for one it does not know.
bool serve_parse_options(const std::vector<std::string> &args, ServeOptions *options,
                         std::string *error);

int client_serve(const std::vector<std::string> &args);

// The directory the token lives in: $XDG_CONFIG_HOME/tribbs-suite, else
// ~/.config/tribbs-suite; empty when neither can be named.
std::string serve_config_dir();

// The sysop's token from `dir`/console-token, made (random, 0600, the
// directory 0700) when missing. A file or directory that others may change,
// or that is not this user's, is refused: false and `error`.
bool serve_token_load(const std::string &dir, std::string *token, std::string *error);

// `bytes` random bytes from the kernel, as lower-case hex.
std::string serve_random_hex(size_t bytes);

// Compares in time that depends on the lengths only.
bool serve_same_secret(const std::string &a, const std::string &b);

// The value of cookie `name` in a Cookie header, empty when absent.
std::string serve_cookie(const std::string &header, const std::string &name);

// The value of `name` in a request target's query ("/x?a=1&b=2"), empty
// when absent.
std::string serve_query(const std::string &target, const std::string &name);

// A text as a JSON string, quotes included (the text is UTF-8).
std::string serve_json_string(const std::string &text);

// One file the server sends: its media type and bytes.
struct ServeFile {
  std::string type;
  std::string body;
};

// The page's files by request path, read once at start from the shipped
// console/ directory, xterm.js's style sheet and its modules (Debian's
// libjs-xterm and node-xterm) made into one script. Nothing else is served,
// so no request path is ever turned into a file name. False and `error`
// when the page itself is missing; a missing xterm.js is told in `warning`.
bool serve_files_load(std::map<std::string, ServeFile> *files, std::string *error,
                      std::string *warning);
