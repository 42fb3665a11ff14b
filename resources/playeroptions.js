  // What the runtime is told to play data, the movie the program fetched, as the program's
  // config says: its base, its parameters, what its page's element told its player, and every
  // http or https address it asks for sent through the program, but the runtime's own files.
  function runtimeOptions(config, data) {
    const quote = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    const own = "(?!" + quote(config.runtime) + ")(?!" + quote(config.loads) + ")";
    const rules = [[new RegExp("^" + own + "(https?)://(.*)$"), config.loads + "$1/$2"]];
    // Some of the runtime's loaders (a NetStream's video) resolve a relative address against
    // the player's own page rather than the movie's base: such addresses go to the base's
    // folder instead.
    const here = config.loads.slice(0, -"load/".length);
    if (/^https?:/.test(config.base)) {
      const base = new URL(config.base);
      rules.unshift([new RegExp("^" + quote(here) + "(?!load/|movie$|started$)(.*)$"),
        config.loads + base.protocol.slice(0, -1) + "/" + base.host + base.pathname + "$1"]);
    }
    const options = {data: data, base: config.base, autoplay: config.autoplay ? "on" : "off",
      unmuteOverlay: "hidden", splashScreen: false, warnOnUnsupportedContent: false,
      showSwfDownload: false, allowScriptAccess: false, polyfills: false,
      openUrlMode: "deny", letterbox: "on", scale: "showAll",
      urlRewriteRules: rules};
    if (config.parameters) {
      options.parameters = config.parameters;
    }
    // What the page's element told its player: colour, mode, scaling, quality, menu.
    Object.assign(options, config.options);
    return options;
  }
