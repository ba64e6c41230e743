// The left pane page reads its list files the way pages of its time did:
//   var doc = new ActiveXObject("Msxml.DOMDocument"); doc.async = false; doc.load("list.xml");
//   doc.documentElement.selectNodes("item"), node.childNodes[0].text, childNodes.length
// This gives pages that object over a synchronous XMLHttpRequest, so the generated page can stay
// exactly as the system writes it. Only the members such pages use are offered.
(function () {
  "use strict";
  if (typeof window.ActiveXObject !== "undefined") return;

  var XML_PROGIDS = /^(msxml2?\.domdocument(\.\d\.\d)?|microsoft\.xmldom|msxml\.domdocument)$/i;

  // The old parser dropped text nodes made only of white space (its default), so the child count
  // of the list's root is the number of items, not items plus the line breaks between them.
  function isIgnorable(node) {
    return node.nodeType === 3 && !/[^ \t\r\n]/.test(node.nodeValue);
  }

  // A list is plain elements and text. A document type may declare entities, and entities that
  // name one another multiply (a few hundred bytes of declarations grow to gigabytes in the
  // parser), which takes the web process down at every start that reads the file. No list needs
  // one, so a text with a document type is refused before the parser sees it, as is a text this
  // check cannot read (one that does not begin with markup or holds NULs: an encoding other than
  // the ASCII-compatible ones and UTF-16 with its mark, which the request has decoded).
  function isPlainXml(text) {
    var s = String(text);
    return /^\uFEFF?[ \t\r\n]*</.test(s) && s.indexOf("\u0000") < 0 && !/<!DOCTYPE/i.test(s);
  }

  function list(nodes) {
    nodes.item = function (i) { return i >= 0 && i < this.length ? this[i] : null; };
    return nodes;
  }

  function wrap(node) {
    return node ? new XmlNode(node) : null;
  }

  // A path that is one plain element name ("item", "txt") selects the children of that name
  // with no namespace, as XPath does; the lists are read that way once per item, and walking the
  // children is many times faster than an XPath evaluation. `first` stops at the first match.
  var PLAIN_NAME = /^[A-Za-z_][A-Za-z0-9_.\-]*$/;

  function selectChildren(node, name, first) {
    var out = [];
    for (var c = node.firstChild; c; c = c.nextSibling) {
      if (c.nodeType === 1 && c.localName === name && c.namespaceURI === null) {
        out.push(wrap(c));
        if (first) break;
      }
    }
    return list(out);
  }

  function select(node, path, first) {
    path = String(path);
    if (PLAIN_NAME.test(path)) return selectChildren(node, path, first);
    var doc = node.nodeType === 9 ? node : node.ownerDocument;
    var found = doc.evaluate(path, node, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
    var out = [];
    for (var i = 0; i < found.snapshotLength; i++) out.push(wrap(found.snapshotItem(i)));
    return list(out);
  }

  function XmlNode(node) {
    this._node = node;
  }
  XmlNode.prototype = {
    get nodeName() { return this._node.nodeName; },
    get nodeType() { return this._node.nodeType; },
    get nodeValue() { return this._node.nodeValue; },
    get text() { return this._node.textContent; },
    get childNodes() {
      var out = [];
      for (var c = this._node.firstChild; c; c = c.nextSibling) {
        if (!isIgnorable(c)) out.push(wrap(c));
      }
      return list(out);
    },
    get firstChild() { return this.childNodes.item(0); },
    get lastChild() { var c = this.childNodes; return c.item(c.length - 1); },
    getAttribute: function (name) {
      return this._node.getAttribute ? this._node.getAttribute(name) : null;
    },
    selectNodes: function (path) { return select(this._node, path, false); },
    selectSingleNode: function (path) { return select(this._node, path, true).item(0); }
  };

  function XmlDocument() {
    this.async = true;
    this.preserveWhiteSpace = false;
    this.validateOnParse = true;
    this.resolveExternals = true;
    this._doc = null;
    this.parseError = { errorCode: 0, reason: "" };
  }
  XmlDocument.prototype = {
    get documentElement() { return this._doc ? wrap(this._doc.documentElement) : null; },
    get childNodes() { return this._doc ? new XmlNode(this._doc).childNodes : list([]); },
    get text() { return this._doc ? this._doc.documentElement.textContent : ""; },
    // Whether a parsed document is usable: a parser error gives a document, not an exception.
    _accept: function (doc) {
      if (!doc || !doc.documentElement || doc.getElementsByTagName("parsererror").length) {
        this._doc = null;
        this.parseError = { errorCode: 1, reason: "not well-formed" };
        return false;
      }
      this._doc = doc;
      this.parseError = { errorCode: 0, reason: "" };
      return true;
    },
    // Loads synchronously whatever `async` says: the pages that use this object read the result
    // on the next line. A local file answers with status 0 on success.
    load: function (url) {
      var xhr = new XMLHttpRequest();
      try {
        xhr.open("GET", String(url), false);
        xhr.send(null);
      } catch (e) {
        return this._accept(null);
      }
      var ok = xhr.status === 0 || (xhr.status >= 200 && xhr.status < 300);
      // The text is checked first: the response's document is parsed only when first asked for.
      return this._accept(ok && isPlainXml(xhr.responseText) ? xhr.responseXML : null);
    },
    loadXML: function (text) {
      if (!isPlainXml(text)) return this._accept(null);
      return this._accept(new DOMParser().parseFromString(String(text), "application/xml"));
    },
    selectNodes: function (path) { return this._doc ? select(this._doc, path, false) : list([]); },
    selectSingleNode: function (path) { return this._doc ? select(this._doc, path, true).item(0) : null; }
  };

  function ActiveXObject(progId) {
    if (!XML_PROGIDS.test(String(progId))) {
      throw new Error("Automation server can't create object");
    }
    return new XmlDocument();
  }
  Object.defineProperty(window, "ActiveXObject", {
    value: ActiveXObject, writable: true, configurable: true, enumerable: false
  });
})();
