// Local pages only (the play pages, file://): a file:// address in the downloaded-games folder is
// fetched through the games' scheme, which serves the folder of the game the page plays and
// nothing else. Given to local pages alone, so that no web page learns the folder's name; it runs
// after the player's settings and before the player reads them.
if (window.RufflePlayer && window.RufflePlayer.config && window.RufflePlayer.config.urlRewriteRules) {
  window.RufflePlayer.config.urlRewriteRules.unshift(
    [new RegExp("^file://(localhost)?" + "@FLASH_FOLDER@".slice(7).replace(/[.*+?^${}()|[\]\\\/]/g, "\\$&"), "i"), "@FLASH_BASE@"]);
}
