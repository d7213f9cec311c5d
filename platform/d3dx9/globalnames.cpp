// HLSL text that glslang's HLSL front end crashes on, found before it gets there:
// - file-scope names declared twice: a global declared again with another type goes into the
//   constant block a second time, and the front end crashes; an HLSL compiler refuses any
//   redefinition anyway;
// - entry point parameters without a name ("float4 main(float : TEXCOORD0)"): the front end
//   crashes when it maps the entry point's inputs and outputs.
#include <cctype>
#include <set>

#include "shadercompiler.h"

namespace d3dx9 {
namespace {

struct Token {
  std::string text;
  bool identifier = false;
};

// Identifiers, numbers, quoted strings and single punctuation characters; lines that start
// with '#' (line markers and pragmas left by the preprocessor) are skipped.
std::vector<Token> Tokenize(const std::string& text) {
  std::vector<Token> tokens;
  size_t i = 0;
  bool lineStart = true;
  while (i < text.size()) {
    const unsigned char c = text[i];
    if (c == '\n') {
      lineStart = true;
      ++i;
    } else if (std::isspace(c)) {
      ++i;
    } else if (lineStart && c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (std::isalpha(c) || c == '_') {
      size_t end = i;
      while (end < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
        ++end;
      tokens.push_back({text.substr(i, end - i), true});
      i = end;
      lineStart = false;
    } else if (std::isdigit(c)) {
      size_t end = i;
      while (end < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '.'))
        ++end;
      tokens.push_back({text.substr(i, end - i)});
      i = end;
      lineStart = false;
    } else if (c == '"') {
      size_t end = text.find('"', i + 1);
      end = end == std::string::npos ? text.size() : end + 1;
      tokens.push_back({text.substr(i, end - i)});
      i = end;
      lineStart = false;
    } else {
      tokens.push_back({std::string(1, static_cast<char>(c))});
      ++i;
      lineStart = false;
    }
  }
  return tokens;
}

bool Is(const Token& token, const char* text) { return token.text == text; }

// The name of a declarator: the last of the identifiers it starts with ("static float4 name"),
// which the compiler declares before it looks at what follows; empty when it starts otherwise.
// The first declarator of a statement needs its type before its name.
std::string DeclaratorName(const std::vector<Token>& prefix, bool first) {
  size_t run = 0;
  while (run < prefix.size() && prefix[run].identifier) ++run;
  if (run < (first ? 2u : 1u)) return {};
  return prefix[run - 1].text;
}

bool IsNumber(const Token& token) {
  return !token.text.empty() && std::isdigit(static_cast<unsigned char>(token.text[0]));
}

// Whether an identifier after `last` starts another declarator. The compiler reads one where a
// declarator's semantic, register, size or initial value has ended and a name follows, as if
// a comma stood between them ("float4 a : register(c0) b;", "float4 a = 1 b;"). A ')' counts
// only outside an initial value, where it may end a cast instead ("= (float)b").
bool EndsDeclarator(const Token& last, char cutBy) {
  if (last.identifier || IsNumber(last) || Is(last, "]")) return true;
  return Is(last, ")") && cutBy != '=';
}

// The names a file-scope statement (without its ';') declares: "type name [: ...] [= ...]",
// further declarators after commas. Function prototypes and typedefs declare nothing here, and
// neither does a declarator with template brackets in its type ("vector<float, 4> v"): its
// leading identifiers stop at the bracket. What follows a name (annotations, a register, the
// preprocessor's "<bad token>" for stray bytes) does not hide it. Inside annotations nothing
// more is read: their names are not globals.
std::vector<std::string> DeclaredNames(const std::vector<Token>& statement) {
  std::vector<std::string> names;
  if (statement.empty() || Is(statement[0], "typedef")) return names;
  std::vector<Token> prefix;
  char cutBy = 0;  // what ended the declarator's name: ':', '=' or '['; 0 while in the name
  bool annotation = false;
  const Token* last = nullptr;
  int parens = 0;
  const auto takeName = [&]() {
    std::string name = DeclaratorName(prefix, names.empty());
    if (!name.empty()) names.push_back(std::move(name));
    prefix.clear();
    cutBy = 0;
    last = nullptr;
  };
  for (const Token& token : statement) {
    if (cutBy && !annotation && parens == 0 && token.identifier && last &&
        EndsDeclarator(*last, cutBy))
      takeName();
    if (Is(token, "(") || Is(token, "[")) ++parens;
    if ((Is(token, ")") || Is(token, "]")) && parens > 0) --parens;
    if (parens == 0 && Is(token, ",")) {
      takeName();
      annotation = false;
      continue;
    }
    if (cutBy) {
      if (parens > 0) continue;
      if (Is(token, "<")) annotation = true;
      if (Is(token, "=")) cutBy = '=';
      last = Is(token, "=") || Is(token, ":") ? nullptr : &token;
      continue;
    }
    if (Is(token, ":") || Is(token, "=") || Is(token, "[")) {
      cutBy = token.text[0];
      continue;
    }
    if (Is(token, "(")) return {};  // a function
    prefix.push_back(token);
  }
  takeName();
  return names;
}

bool IsParameterModifier(const std::string& word) {
  static const std::set<std::string> kModifiers = {
      "in",       "out",       "inout",        "uniform",         "const",
      "precise",  "linear",    "centroid",     "nointerpolation", "noperspective",
      "sample",   "row_major", "column_major", "point",           "line",
      "triangle", "lineadj",   "triangleadj"};
  return kModifiers.count(word) != 0;
}

// Whether a parameter (its tokens up to its comma) has a name. Only a parameter that is plainly
// a lone type, with its modifiers and semantic, counts as one without; anything less plain
// (template brackets, an array) is left to the compiler.
bool HasName(const std::vector<Token>& parameter) {
  if (parameter.size() == 1 && Is(parameter[0], "void")) return true;  // "main(void)"
  size_t words = 0;
  for (const Token& token : parameter) {
    if (Is(token, ":") || Is(token, "=")) break;
    if (!token.identifier) return true;
    if (!IsParameterModifier(token.text)) ++words;
  }
  return words != 1;
}

// The parameters of the list that starts after the '(' at tokens[open], each without its comma.
std::vector<std::vector<Token>> Parameters(const std::vector<Token>& tokens, size_t open) {
  std::vector<std::vector<Token>> parameters(1);
  int depth = 0;
  for (size_t i = open + 1; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (Is(token, "(") || Is(token, "[")) ++depth;
    if (Is(token, ")") || Is(token, "]")) {
      if (depth == 0) break;
      --depth;
    }
    if (depth == 0 && Is(token, ","))
      parameters.emplace_back();
    else
      parameters.back().push_back(token);
  }
  return parameters;
}

}  // namespace

std::optional<int> FindUnnamedEntryParameter(const std::string& text, const std::string& entry) {
  const std::vector<Token> tokens = Tokenize(text);
  int braces = 0;
  for (size_t i = 1; i + 1 < tokens.size(); ++i) {
    if (Is(tokens[i], "{")) ++braces;
    if (Is(tokens[i], "}") && braces > 0) --braces;
    // A declaration of the entry point: its return type, its name, its parameters.
    if (braces > 0 || !Is(tokens[i], entry.c_str()) || !tokens[i - 1].identifier ||
        !Is(tokens[i + 1], "("))
      continue;
    const std::vector<std::vector<Token>> parameters = Parameters(tokens, i + 1);
    if (parameters.size() == 1 && parameters[0].empty()) continue;  // "main()"
    for (size_t p = 0; p < parameters.size(); ++p)
      if (!HasName(parameters[p])) return static_cast<int>(p + 1);
  }
  return std::nullopt;
}

std::optional<std::string> FindRedefinedGlobal(const std::string& text) {
  std::set<std::string> seen;
  std::vector<Token> statement;
  const auto firstSeenAgain = [&]() -> std::optional<std::string> {
    for (const std::string& name : DeclaredNames(statement))
      if (!seen.insert(name).second) return name;
    return std::nullopt;
  };
  int braces = 0, parens = 0;
  for (Token& token : Tokenize(text)) {
    if (Is(token, "(")) ++parens;
    // A ')' that closes nothing is a stray: counting it would keep the statement from ending.
    if (Is(token, ")") && parens > 0) --parens;
    if (Is(token, "{")) {
      ++braces;
      statement.clear();  // a function body, a structure or a constant buffer
      continue;
    }
    if (Is(token, "}")) {
      if (braces > 0) --braces;
      statement.clear();
      continue;
    }
    if (braces > 0) continue;
    if (Is(token, ";") && parens == 0) {
      if (std::optional<std::string> name = firstSeenAgain()) return name;
      statement.clear();
      continue;
    }
    statement.push_back(std::move(token));
  }
  // A last statement without its ';': the compiler declares its names before the text ends.
  return firstSeenAgain();
}

}  // namespace d3dx9
