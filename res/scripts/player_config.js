// Settings of the Flash player that replaces the object and embed elements of game pages. It runs
// before the player's own script in every frame, which picks these settings up.
//  - The player's code and .wasm files come from the player scheme: pages have no other way to
//    reach the files installed beside the executable.
//  - A game is started at once, with sound, and without the player's splash and unmute overlays:
//    a play page shows the game and nothing else, as the system's players did.
//  - A file:// address is sent where nothing is served (the engine would refuse it to the player
//    anyway). Local pages get one more rule before it (player_local_games.js): an address in the
//    downloaded-games folder is fetched through the games' scheme. Web pages never see that
//    folder's name.
window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = {
  publicPath: "@PLAYER_BASE@",
  autoplay: "on",
  unmuteOverlay: "hidden",
  splashScreen: false,
  warnOnUnsupportedContent: false,
  preferredRenderer: "@RENDERER@",
  urlRewriteRules: [
    [/^file:/i, "vmflash://refused/"]
  ],
  logLevel: "error"
};
// A movie played in a local page (a play page) may not run script there: its "javascript:"
// addresses and its calls out to the page would run with the rights of a local page.
if (location.protocol === "file:") window.RufflePlayer.config.allowScriptAccess = false;
