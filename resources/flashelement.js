  // The movie an OBJECT element's player plays: its "movie" parameter, else its "src" parameter,
  // else its data attribute, as written. One rule for the scan and the players in pages.
  function objectMovie(object) {
    let movie = "";
    let src = "";
    for (const child of object.children) {
      if (child.localName !== "param") {
        continue;
      }
      const name = (child.getAttribute("name") || "").toLowerCase();
      const value = child.getAttribute("value") || "";
      if (name === "movie" && !movie) {
        movie = value;
      } else if (name === "src" && !src) {
        src = value;
      }
    }
    return movie || src || object.getAttribute("data") || "";
  }

  // What an OBJECT or EMBED element tells its player, by lower-case name: an EMBED's attributes,
  // an OBJECT's PARAM elements and the few attributes the plugin read there too.
  function playerParams(element) {
    const params = {};
    if (element.localName === "embed") {
      for (const attribute of element.attributes) {
        params[attribute.name.toLowerCase()] = attribute.value;
      }
      return params;
    }
    for (const child of element.children) {
      if (child.localName === "param" && child.hasAttribute("name")) {
        const name = child.getAttribute("name").toLowerCase();
        if (!(name in params)) {
          params[name] = child.getAttribute("value") || "";
        }
      }
    }
    for (const name of ["flashvars", "play", "base", "bgcolor"]) {
      if (element.hasAttribute(name)) {
        params[name] = element.getAttribute(name);
      }
    }
    return params;
  }
