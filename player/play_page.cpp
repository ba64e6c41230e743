#include "player/play_page.h"

#include "settings/settings.h"
#include "platform/encoding.h"
#include "platform/file_util.h"
#include "player/game_scheme.h"
#include "platform/text.h"

namespace {

// False at start; every page written flips it first, so the first page goes to play1.htm.
bool g_bPlayToggle = false;

enum class GameKind { None, Flash, Shockwave };

GameKind KindOf(std::string_view address) {
  if (EndsWithIgnoringAsciiCase(address, ".swf")) return GameKind::Flash;
  if (EndsWithIgnoringAsciiCase(address, ".dcr")) return GameKind::Shockwave;
  return GameKind::None;
}

// Each page is a head, the address, a middle, the address again (object and embed element each
// name the game) and a tail. The player addresses are read at each call, so a changed setting
// applies to the next page.
std::string ShockwavePage(const std::string& a) {
  const std::string swCab = g_strSwCabHost + "/pub/shockwave/cabs/director/sw.cab";
  const std::string swGet = g_strSwGetHost + "/shockwave/download/";
  return "\r\n"
         "<HTML>\r\n"
         "<BODY>\r\n"
         "<object classid=\"clsid:166B1BCA-3F9C-11CF-8075-444553540000\"\r\n"
         "codebase=\"" + swCab + "#version=8,0,0,0\"\r\n"
         " ID=fever width='100%' height='100%'>\r\n"
         "<param name=src value=\"" + a + "\">\r\n"
         "<param name=swRemote value=\"swSaveEnabled=true swVolume=true swRestart=true swPausePlay=true "
         "swFastForward=true swContextMenu=true \">\r\n"
         "<param name=swStretchStyle value=none>\r\n"
         "<PARAM NAME=bgColor VALUE=#FFFFFF> \r\n"
         "<embed src=\"" + a + "\" bgColor=#FFFFFF width=\"100%\" height=\"100%\" swRemote=\"swSaveEnabled=true "
         "swVolume=true swRestart=true swPausePlay=true swFastForward=true swContextMenu=true \" "
         "swStretchStyle=none\r\n"
         " type=\"application/x-director\" pluginspage=\"" + swGet + "\"></embed>\r\n"
         "</object>\r\n"
         "</BODY>\r\n"
         "</HTML>\r\n";
}

std::string FlashPage(const std::string& a) {
  const std::string flCab = g_strFlCabHost + "/pub/shockwave/cabs/flash/swflash.cab";
  const std::string flGet = g_strFlGetHost + "/go/getflashplayer";
  return "<HTML>\r\n"
         "<BODY>\r\n"
         "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" codebase=\"" + flCab +
         "#version=6,0,29,0\" name=\"top10movie\" width='100%' height='100%' id=\"top10movie\">\r\n"
         "<param name=\"movie\" value=\"" + a + "\" />\r\n"
         "<param name=\"quality\" value=\"high\" />\r\n"
         "<param name=\"menu\" value=\"false\" />\r\n"
         "<embed src=\"" + a + "\" width=\"100%\" height=\"100%\" quality=\"high\" pluginspage=\"" + flGet +
         "\" type=\"application/x-shockwave-flash\" id=\"top10movie\" name=\"top10movie\" "
         "menu=\"false\"></embed>\r\n"
         "</object>\r\n"
         "</BODY>\r\n"
         "</HTML>";
}

}  // namespace

bool IsGameFileAddress(std::string_view address) { return KindOf(address) != GameKind::None; }

std::string BuildPlayPage(std::string_view address) {
  // The address comes from a page (any link can name a game file), so it is escaped before it
  // becomes an attribute value; an ordinary address has nothing to escape and stays as it is.
  switch (KindOf(address)) {
    case GameKind::Flash:
      return FlashPage(EscapeHtml(address));
    case GameKind::Shockwave:
      return ShockwavePage(EscapeHtml(address));
    case GameKind::None:
      break;
  }
  return {};
}

std::optional<PlayPage> MakePlayPage(const std::string& address) {
  // A downloaded game is embedded by its address in the games' scheme, not by its path: a movie
  // sees the address it is played from, and so does every server it talks to.
  const std::string local = GameSchemeAddressOf(UserDir() + "/flash", address);
  std::string page = BuildPlayPage(local.empty() || KindOf(address) == GameKind::None ? address : local);
  if (page.empty()) return std::nullopt;
  g_bPlayToggle = !g_bPlayToggle;
  std::string path = UserDir() + (g_bPlayToggle ? "/flash/play1.htm" : "/flash/play2.htm");
  // The flash folder is made by the download flow; when it is missing the game is shown bare.
  if (!ReplaceFile(path, page)) return std::nullopt;
  return PlayPage{std::move(path), std::move(page)};
}

std::string NextPlayPagePath() { return UserDir() + (g_bPlayToggle ? "/flash/play2.htm" : "/flash/play1.htm"); }

std::string PlayPagePathAfterNext() { return UserDir() + (g_bPlayToggle ? "/flash/play1.htm" : "/flash/play2.htm"); }

void ResetPlayPageToggle() { g_bPlayToggle = false; }

std::string PlayPageCaption(std::string_view address) {
  address = WithoutQueryOrFragment(address);
  size_t slash = address.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? address : address.substr(slash + 1));
}
