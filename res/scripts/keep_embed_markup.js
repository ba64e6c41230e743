// The Flash player puts an element of its own in place of each embed element it plays, so the
// page's markup would no longer say which game file it embeds. Whoever reads the markup (the
// download of the game shown) must still find the embed as the page delivered it: the original
// element is kept, inert, in a template element just before its replacement. Template contents
// are never rendered, run or seen by the player, but they are part of the page's markup.
(function () {
  var replaceWith = Element.prototype.replaceWith;
  var remove = Element.prototype.remove;
  function keep(element) {
    var parent = element.parentNode;
    if (!parent) return;
    var template = document.createElement("template");
    template.content.appendChild(element.cloneNode(true));
    parent.insertBefore(template, element);
  }
  function isPlayerElement(node) {
    return node instanceof Element && node.localName.indexOf("ruffle-") === 0;
  }
  Element.prototype.replaceWith = function () {
    if (this instanceof HTMLEmbedElement && arguments.length === 1 && isPlayerElement(arguments[0])) keep(this);
    return replaceWith.apply(this, arguments);
  };
  // An embed inside an object element is dropped when the object is replaced; its markup stays
  // with the object's other children, which the player's element takes over.
  Element.prototype.remove = function () {
    if (this instanceof HTMLEmbedElement && this.parentNode instanceof HTMLObjectElement) keep(this);
    return remove.apply(this, arguments);
  };
})();
