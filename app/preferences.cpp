#include "app/preferences.h"

#include <cstdio>

#include "platform/file_util.h"
#include "platform/text.h"
#include "settings/settings.h"

int g_nCloseAction = 0;
int g_bNoClosePrompt = 0;

namespace {
// The leading decimal number of `s`; a number too long to be one of the stored values gives 0.
int LeadingNumber(std::string_view s) {
  long long v = LeadingDecimal(s, 1000000);
  return v > 1000000 || v < -1000000 ? 0 : static_cast<int>(v);
}

int InRange(int v, int lo, int hi) { return v >= lo && v <= hi ? v : 0; }

std::string PrefsPath() { return UserDir() + "/para.dat"; }
}  // namespace

void ParsePreferences(std::string_view text, Preferences& prefs) {
  if (text.empty()) return;
  prefs.closeAction = InRange(LeadingNumber(text), 0, 1);
  size_t eol = text.find("\r\n");
  if (eol == std::string_view::npos) return;
  text.remove_prefix(eol + 2);
  prefs.noClosePrompt = InRange(LeadingNumber(text), 0, 1);
  eol = text.find("\r\n");
  if (eol == std::string_view::npos) return;
  text.remove_prefix(eol + 2);
  prefs.leftPaneSection = InRange(LeadingNumber(text), 0, 3);
}

std::string FormatPreferences(const Preferences& prefs) {
  char buf[64];
  snprintf(buf, sizeof buf, "%d\r\n%d\r\n%d\r\n", prefs.closeAction, prefs.noClosePrompt, prefs.leftPaneSection);
  return buf;
}

void LoadPreferences() {
  std::string text;
  if (!ReadWholeFile(PrefsPath(), text)) return;
  Preferences p{g_nCloseAction, g_bNoClosePrompt, LeftPaneSection};
  ParsePreferences(text, p);
  g_nCloseAction = p.closeAction;
  g_bNoClosePrompt = p.noClosePrompt;
  LeftPaneSection = p.leftPaneSection;
}

void SavePreferences() {
  // A file that cannot be written is skipped without a message; the next start reads the old one.
  ReplaceFile(PrefsPath(), FormatPreferences({g_nCloseAction, g_bNoClosePrompt, LeftPaneSection}), {.durable = true});
}
