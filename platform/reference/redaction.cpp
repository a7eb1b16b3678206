#include "platform/reference/redaction.h"

#include "base/log.h"
#include "platform/contract/security.h"
#include "platform/reference/logging.h"
#include "platform/reference/sensitive_name.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace kestrelvisor {
namespace {

constexpr std::string_view kReplacement = "***";
constexpr std::string_view kPemBegin = "-----BEGIN ";
constexpr std::string_view kPemEnd = "-----END ";
constexpr std::string_view kPemDashes = "-----";
constexpr std::size_t kLongestPemLabel = 64;
constexpr std::string_view kOption = "--";
constexpr std::string_view kCharacterData = "<![CDATA[";
constexpr std::string_view kCharacterDataEnd = "]]>";
constexpr std::size_t kEncodedSize = 3;  // "%3D"

bool isIn(char c, std::string_view set) {
  return std::any_of(set.begin(), set.end(), [c](char one) { return one == c; });
}

// What a character is to the scan.
enum class Role : unsigned char { nothing, ofName, special };

constexpr std::array<Role, 256> kRoles = [] {
  std::array<Role, 256> roles{};
  const auto give = [&](std::string_view characters, Role role) {
    for (const char c : characters) roles[static_cast<unsigned char>(c)] = role;
  };
  give("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.%", Role::ofName);
  give("\"\\:<\n", Role::special);
  return roles;
}();

Role roleOf(char c) { return kRoles[static_cast<unsigned char>(c)]; }

bool isNameCharacter(char c) { return roleOf(c) == Role::ofName; }

bool isControlOrBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// "host:7443", with or without a user before it.
bool endsInPort(std::string_view authority) {
  constexpr std::size_t kLongestPort = 5;
  const std::string_view port = authority.substr(authority.rfind(':') + 1);
  if (port.empty() || port.size() > kLongestPort || port.size() == authority.size()) return false;
  return port.find_first_not_of("0123456789") == std::string_view::npos;
}

// The start or end of a quoted text. JSON within a JSON string has backslashes before its quotes:
// one at the first level, three at the second, and so on.
struct Delimiter {
  std::size_t backslashes = 0;
  char quote = '"';

  std::size_t size() const { return backslashes + 1; }
  std::string text() const { return std::string(backslashes, '\\') + quote; }

  // Whether a quote with count backslashes right before it ends a text that this delimiter started.
  // Fewer backslashes than ours end a text around it, and so ours too.
  bool isClosedBy(std::size_t count) const {
    if (count < backslashes) return true;
    const std::size_t further = count - backslashes;
    return further % size() == 0 && further / size() % 2 == 0;
  }
};

// JSON stays JSON: a value that was no string becomes one, in the quotes of its name.
std::string replacementIn(std::optional<Delimiter> quote) {
  const std::string around = quote ? quote->text() : std::string();
  return around + std::string(kReplacement) + around;
}

// Judges names of a text. The keys of an answer come back with each of its elements.
class NameJudge {
 public:
  explicit NameJudge(std::string_view text) : text_(text) {}

  NameKind kindOf(std::size_t start, std::size_t size) {
    const std::string_view name = text_.substr(start, size);
    if (size > kLongest || start > kFarthest) return kindOfName(name);
    Known& known = known_[placeOf(name)];
    if (known.size != size || text_.substr(known.start, size) != name) {
      const NameKind kind = kindOfName(name);
      known = {static_cast<std::uint32_t>(start), static_cast<std::uint8_t>(size), kind};
    }
    return known.kind;
  }

 private:
  static constexpr std::size_t kLongest = 64;
  static constexpr std::size_t kFarthest = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::size_t kPlaces = 256;

  struct Known {
    std::uint32_t start = 0;
    std::uint8_t size = 0;
    NameKind kind = NameKind::harmless;
  };

  static std::size_t placeOf(std::string_view name) {
    std::uint32_t hash = 2166136261U;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619U;
    return (hash ^ (hash >> 16U)) % kPlaces;
  }

  const std::string_view text_;
  std::array<Known, kPlaces> known_{};  // the empty name is harmless
};

// One pass over a text of any kind: JSON, headers, URLs, settings, or a mixture.
//
// Names are looked for, not a grammar: a run of name characters that stands before ":" or "=",
// possibly in quotes, and each whole JSON string before ":"; besides options of command lines,
// names before an encoded separator, and elements of XML. What follows a secret name is replaced as
// far as it can reach. In doubt more is replaced, up to the rest of the text when an end is
// missing. Every character is looked at a small, fixed number of times.
class Redactor {
 public:
  // out gets the cleaned text, and nothing when there is nothing to replace.
  Redactor(std::string_view text, std::string& out) : text_(text), out_(out), names_(text) {}

  // False when there is nothing to replace.
  bool run() {
    while (at_ < text_.size()) step();
    if (!replaced_) return false;
    out_ += text_.substr(copied_);
    return true;
  }

 private:
  struct Secret;

  void step();
  void readName();
  void readQuote();
  bool redactEncoded(std::size_t name);
  bool redactArgument(std::size_t name);
  bool redactElement();
  bool redactPrivateKey();
  void passColon();
  void redactValue(const Secret& secret);
  void redactEnclosed(const Secret& secret, std::size_t start, std::optional<Delimiter> quote);
  void redact(std::size_t from, std::size_t to, const std::string& replacement);

  bool startsAt(std::size_t at, std::string_view piece) const {
    return text_.substr(at, piece.size()) == piece;
  }
  bool is(std::size_t at, char c) const { return at < text_.size() && text_[at] == c; }
  bool startsPem(std::size_t at) const {
    return text_[at] == kPemBegin.front() && startsAt(at, kPemBegin);
  }
  std::size_t skip(std::size_t at, std::string_view set) const {
    while (at < text_.size() && isIn(text_[at], set)) ++at;
    return at;
  }
  bool isBlank(std::size_t at) const { return at == text_.size() || isControlOrBlank(text_[at]); }
  bool isSeparator(std::size_t at) const { return at < text_.size() && isIn(text_[at], ":="); }
  std::optional<Delimiter> delimiterAt(std::size_t at) const;
  bool endsString(std::size_t at) const;
  std::size_t nextArgument(std::optional<Delimiter> quote) const;
  bool isCleanEnd(std::size_t at, char separator) const;
  bool isSecondWord(std::size_t start) const;

  template <class Stop>
  std::size_t endOfUnquoted(std::size_t at, Stop isStop, bool onlyBeforeStructure) const;
  std::size_t endOfWord(std::size_t at) const;
  std::size_t endOfArgument(std::size_t at) const;
  std::size_t endOfTag(std::size_t at) const;
  std::size_t endOfCharacterData(std::size_t at) const;
  std::size_t endOfLiteral(std::size_t at) const;
  std::size_t endOfLine(std::size_t at) const;
  std::size_t endOfQuoted(std::size_t at, Delimiter delimiter) const;
  std::size_t endOfNested(std::size_t at) const;

  const std::string_view text_;
  std::string& out_;
  NameJudge names_;
  bool replaced_ = false;
  std::size_t at_ = 0;               // first character not judged yet
  std::size_t copied_ = 0;           // everything before it stands in out_ or has been replaced
  std::optional<Delimiter> string_;  // the JSON string that is open at at_
  std::size_t stringStart_ = 0;
  std::size_t lastName_ = 0;  // where the last run of name characters started
};

// A secret name, where it is parted from its value, and how.
struct Redactor::Secret {
  std::size_t separator;
  std::optional<Delimiter> quote;  // around the name
  NameKind kind;
};

void Redactor::step() {
  const char c = text_[at_];
  const Role role = roleOf(c);
  if (role == Role::nothing) {
    ++at_;
    return;
  }
  if (startsPem(at_) && redactPrivateKey()) return;
  if (role == Role::ofName) return readName();
  if (c == '"' || c == '\\') return readQuote();
  if (c == ':') return passColon();
  if (c == '<' && redactElement()) return;
  if (c == '\n') string_.reset();  // no JSON string goes past its line
  ++at_;
}

void Redactor::redact(std::size_t from, std::size_t to, const std::string& replacement) {
  if (!replaced_) out_.reserve(text_.size());
  replaced_ = true;
  out_ += text_.substr(copied_, from - copied_);
  out_ += replacement;
  copied_ = at_ = to;
}

std::optional<Delimiter> Redactor::delimiterAt(std::size_t at) const {
  const std::size_t quote = skip(at, "\\");
  if (quote == text_.size() || !isIn(text_[quote], "\"'")) return std::nullopt;
  return Delimiter{quote - at, text_[quote]};
}

// "id" says nothing by itself, but "Session ID: ..." does.
bool Redactor::isSecondWord(std::size_t start) const {
  if (at_ - start != 2) return false;
  const std::string_view word = text_.substr(start, 2);
  if (word != "id" && word != "ID" && word != "Id") return false;
  const bool behindName =
      start >= 2 && text_[start - 1] == ' ' && isNameCharacter(text_[start - 2]);
  return behindName && lastName_ >= copied_;
}

void Redactor::readName() {
  std::size_t start = at_;
  do {
    ++at_;
  } while (at_ < text_.size() && isNameCharacter(text_[at_]) && !startsPem(at_));
  if (isSecondWord(start)) start = lastName_;
  lastName_ = start;
  if (redactEncoded(start) || redactArgument(start)) return;

  std::size_t next = at_;
  if (is(next, ']')) ++next;  // form fields: "user[password]=..."
  const std::optional<Delimiter> quote = delimiterAt(next);
  if (quote) next += quote->size();
  next = skip(next, quote ? " \t\r\n" : " \t");
  if (!isSeparator(next)) return;
  const NameKind kind = names_.kindOf(start, at_ - start);
  if (kind != NameKind::harmless) redactValue({next, quote, kind});
}

void Redactor::readQuote() {
  const std::size_t quote = skip(at_, "\\");
  const std::size_t backslashes = quote - at_;
  at_ = quote;
  if (!is(quote, '"')) return;  // only backslashes: what follows them is judged on its own
  ++at_;
  if (!string_) {
    string_ = Delimiter{backslashes, '"'};
    stringStart_ = at_;
    return;
  }
  if (!string_->isClosedBy(backslashes)) return;

  const Delimiter closed = *string_;
  string_.reset();
  const std::size_t next = skip(at_, " \t\r\n");
  if (next == text_.size() || text_[next] != ':') return;
  const NameKind kind = names_.kindOf(stringStart_, quote - stringStart_);
  if (kind != NameKind::harmless) redactValue({next, closed, kind});
}

// "password%3Dvalue", as a query within a query has it.
bool Redactor::redactEncoded(std::size_t name) {
  const std::string_view run = text_.substr(0, at_);
  for (std::size_t sign = run.find('%', name); sign != run.npos; sign = run.find('%', sign + 1)) {
    const std::string_view code = run.substr(sign, kEncodedSize);
    if (code != "%3D" && code != "%3d" && code != "%3A" && code != "%3a") continue;
    const NameKind kind = names_.kindOf(name, sign - name);
    name = sign + kEncodedSize;
    const std::size_t end = kind == NameKind::harmless ? name : endOfWord(name);
    if (end == name) continue;
    redact(name, end, replacementIn(std::nullopt));
    return true;
  }
  return false;
}

// "--password value", or both in quotes and parted by a comma, as programs tell their arguments;
// "Bearer value" without the name of a header.
bool Redactor::redactArgument(std::size_t name) {
  const std::string_view word = text_.substr(name, at_ - name);
  const bool isScheme = word == "Bearer" || word == "bearer";
  if (!isScheme && !startsAt(name, kOption)) return false;
  const std::optional<Delimiter> quote = delimiterAt(at_);
  const std::size_t value = nextArgument(quote);
  if (isBlank(value) || startsAt(value, kOption)) return false;
  if (quote ? isScheme : endsString(value)) return false;
  if (!isScheme && names_.kindOf(name, at_ - name) == NameKind::harmless) return false;
  if (quote) string_.reset();

  const std::optional<Delimiter> around = delimiterAt(value);
  std::size_t end = around ? endOfQuoted(value + around->size(), *around) : value;
  if (!quote || !around) end = endOfArgument(end);
  redact(value, end, replacementIn(quote ? around : std::nullopt));
  return true;
}

// Where the argument begins that follows the one that ends at at_, with this quote behind it. The
// end of the text when none does.
std::size_t Redactor::nextArgument(std::optional<Delimiter> quote) const {
  if (!quote) return isBlank(at_) ? skip(at_, " \t") : text_.size();
  const std::size_t comma = skip(at_ + quote->size(), " \t");
  return startsAt(comma, ",") ? skip(comma + 1, " \t") : text_.size();
}

// "<password>value</password>", with attributes or without.
bool Redactor::redactElement() {
  const std::size_t name = at_ + 1;
  std::size_t end = name;
  while (end < text_.size() && (isNameCharacter(text_[end]) || text_[end] == ':')) ++end;
  if (names_.kindOf(name, end - name) == NameKind::harmless) return false;

  const std::size_t tagEnd = endOfTag(end);
  if (!startsAt(tagEnd, ">") || text_[tagEnd - 1] == '/') return false;
  std::size_t close = endOfTag(tagEnd + 1);
  while (startsAt(close, ">")) close = endOfTag(close + 1);
  const std::size_t sign = skip(std::min(close + 1, text_.size()), "\\");
  if (!startsAt(close, "<") || !(startsAt(sign, "/") || startsAt(close, kCharacterData)))
    return false;
  redact(end, startsAt(close, kCharacterData) ? endOfCharacterData(close) : close,
         ">" + replacementIn(std::nullopt));
  return true;
}

std::size_t Redactor::endOfCharacterData(std::size_t at) const {
  const std::size_t end = text_.find(kCharacterDataEnd, at);
  return end == text_.npos ? text_.size() : end + kCharacterDataEnd.size();
}

bool Redactor::redactPrivateKey() {
  const std::size_t label = at_ + kPemBegin.size();
  const std::string_view start = text_.substr(label, kLongestPemLabel);
  const std::string_view name = start.substr(0, start.find(kPemDashes));
  if (name.find("PRIVATE KEY") == std::string_view::npos) return false;

  std::size_t end = text_.find(kPemEnd, label);
  if (end != std::string_view::npos) end = text_.find(kPemDashes, end + kPemEnd.size());
  end = end == std::string_view::npos ? text_.size() : end + kPemDashes.size();
  redact(at_, end, replacementIn(std::nullopt));
  return true;
}

// "scheme://user:password@host"
void Redactor::passColon() {
  if (!is(at_ + 1, '/') || !is(at_ + 2, '/')) {
    ++at_;
    return;
  }
  at_ += 3;
  std::size_t end = at_;
  while (end < text_.size() && !isControlOrBlank(text_[end]) && !isIn(text_[end], "/?#\"'<>\\"))
    ++end;
  const std::size_t start = at_;
  const std::string_view authority = text_.substr(start, end - start);
  const std::size_t user = authority.rfind('@');
  const std::size_t colon = authority.find(':');
  if (user != std::string_view::npos && colon < user) {
    redact(start + colon + 1, start + user, replacementIn(std::nullopt));
  }
  // A host is no name of a value, whatever it is called.
  if (endsInPort(authority)) at_ = lastName_ = end;
}

// Whether the JSON string that is open ends here.
bool Redactor::endsString(std::size_t at) const {
  const std::optional<Delimiter> delimiter = delimiterAt(at);
  if (!string_ || !delimiter) return false;
  return delimiter->quote == '"' && string_->isClosedBy(delimiter->backslashes);
}

// Whether a quoted or nested value really is at its end here.
bool Redactor::isCleanEnd(std::size_t at, char separator) const {
  const std::size_t next = skip(at, " \t");
  if (next == text_.size() || (separator == '=' && next > at)) return true;
  return isIn(text_[next], ",;)}]&\r\n") || (string_ && delimiterAt(next));
}

void Redactor::redactValue(const Secret& secret) {
  const char sign = text_[secret.separator];
  std::size_t start = secret.separator + 1;
  if (sign == '=' && start < text_.size() && isIn(text_[start], "=>")) ++start;
  at_ = start = skip(start, secret.quote ? " \t\r\n" : " \t");
  if (start == text_.size()) return;
  if (secret.quote && string_ && secret.quote->backslashes <= string_->backslashes) string_.reset();

  const std::optional<Delimiter> quote = delimiterAt(start);
  if (quote || isIn(text_[start], "{[")) return redactEnclosed(secret, start, quote);
  std::size_t end = 0;
  if (sign == '=') {
    end = endOfWord(start);
  } else {
    end = secret.quote ? endOfLiteral(start) : endOfLine(start);
  }
  if (end > start) redact(start, end, replacementIn(secret.quote));
}

// A value in quotes or brackets. What a header has behind them still belongs to its value.
void Redactor::redactEnclosed(const Secret& secret, std::size_t start,
                              std::optional<Delimiter> quote) {
  const char sign = text_[secret.separator];
  const std::size_t end = quote ? endOfQuoted(start + quote->size(), *quote) : endOfNested(start);
  const bool wholeLine = secret.kind == NameKind::secretLine && sign == ':';
  if (secret.quote || (!wholeLine && isCleanEnd(end, sign)))
    return redact(start, end, replacementIn(quote ? quote : secret.quote));
  redact(start, sign == ':' ? endOfLine(end) : endOfWord(end), replacementIn(std::nullopt));
}

// Goes on to the first stop, or to the end of the JSON string around the value. With
// onlyBeforeStructure a quote ends that string only when JSON goes on behind it: a header may hold
// quotes of its own.
template <class Stop>
std::size_t Redactor::endOfUnquoted(std::size_t at, Stop isStop, bool onlyBeforeStructure) const {
  std::size_t backslashes = 0;
  for (; at < text_.size(); ++at) {
    const char c = text_[at];
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (isStop(c)) return at;
    if (c == '"' && string_ && string_->isClosedBy(backslashes)) {
      const std::size_t next = skip(at + 1, " \t\r\n");
      const bool structure = next == text_.size() || isIn(text_[next], ",:}]\\\"");
      if (structure || !onlyBeforeStructure)
        return at - std::min(backslashes, string_->backslashes);
    }
    backslashes = 0;
  }
  return at;
}

std::size_t Redactor::endOfWord(std::size_t at) const {
  return endOfUnquoted(
      at, [](char c) { return isControlOrBlank(c) || c == '&'; }, false);
}

std::size_t Redactor::endOfArgument(std::size_t at) const {
  return endOfUnquoted(at, isControlOrBlank, false);
}

// The next sign of XML.
std::size_t Redactor::endOfTag(std::size_t at) const {
  return endOfUnquoted(
      at, [](char c) { return c == '<' || c == '>'; }, true);
}

std::size_t Redactor::endOfLiteral(std::size_t at) const {
  return endOfUnquoted(
      at, [](char c) { return isIn(c, ",}]\r\n"); }, false);
}

std::size_t Redactor::endOfLine(std::size_t at) const {
  const std::size_t end = endOfUnquoted(
      at, [](char c) { return c == '\n'; }, true);
  const bool carriageReturn = end > at && end < text_.size() && text_[end - 1] == '\r';
  return carriageReturn ? end - 1 : end;
}

// Returns the place behind the closing delimiter. at is the place behind the opening one.
std::size_t Redactor::endOfQuoted(std::size_t at, Delimiter delimiter) const {
  std::size_t backslashes = 0;
  for (; at < text_.size(); ++at) {
    if (text_[at] == '\\') {
      ++backslashes;
      continue;
    }
    if (text_[at] == delimiter.quote && delimiter.isClosedBy(backslashes))
      return backslashes < delimiter.backslashes ? at - backslashes : at + 1;
    backslashes = 0;
  }
  return at;
}

// Returns the place behind the bracket that closes the one at at.
std::size_t Redactor::endOfNested(std::size_t at) const {
  std::size_t depth = 0;
  while (at < text_.size()) {
    if (const std::optional<Delimiter> quote = delimiterAt(at); quote && quote->quote == '"') {
      if (string_ && string_->isClosedBy(quote->backslashes)) return at;
      at = endOfQuoted(at + quote->size(), *quote);
      continue;
    }
    const char c = text_[at];
    if (c == '{' || c == '[') ++depth;
    if ((c == '}' || c == ']') && --depth == 0) return at + 1;
    at = std::max(at + 1, skip(at, "\\"));
  }
  return at;
}

}  // namespace

std::string_view withoutSecrets(std::string_view text, std::string& room) {
  room.clear();
  return Redactor(text, room).run() ? std::string_view(room) : text;
}

std::string withoutSecrets(std::string_view text) {
  std::string room;
  if (!Redactor(text, room).run()) room = text;
  return room;
}

}  // namespace kestrelvisor

std::string WipeSensitiveData(const std::string& text) {
  // What nobody reads need not be cleaned. The engine asks for each answer, whatever is logged.
  if (!kestrelvisor::isLogWanted(kestrelvisor::kInfo)) return {};
  return kestrelvisor::withoutSecrets(text);
}
