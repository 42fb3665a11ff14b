// Plays the Flash movies of an http(s) page in place, as the plugin did. Runs in the page's own
// world before its scripts, in every frame. The page's OBJECT and EMBED elements stay where the
// page wrote them, hidden, and a player takes each one's place once the page has loaded,
// wherever it is, up to a cap for the page and all its frames together (a frame asks the top
// document for each player; the program counts them too).
// A movie of the page's own origin that the page lets script it plays in the page's world, as
// under the plugin: the page calls the methods the movie adds, and its plugin methods, on its
// element; the movie calls the page's functions. The program fetches it and its loads through
// its relay (PLAYER_SCHEME), and hands it another origin's bytes only where that origin's
// policy allows. Any other movie plays in a frame of the program's player (asked of
// PLAYER_FRAME), of another origin: the page reads nothing of it or of what it loads.
(function () {
  "use strict";
  if (!/^https?:$/.test(location.protocol)) {
    return;
  }
  const playerFrame = "PLAYER_FRAME";
  const playerScheme = "PLAYER_SCHEME";
  const playMovies = PLAY_MOVIES;  // or only announce the plugin, as pages look for it
  const flashTypes = ["application/x-shockwave-flash", "application/futuresplash"];
  const flashClassId = "d27cdb6e-ae6d-11cf-96b8-444553540000";
  const playerDomain = "macromedia.com";
  const maxPlayers = 64;  // for the page and all its frames
  const ticketAsk = "vimbrel-player-ticket";
  const ticketAnswer = "vimbrel-player-granted";
  // Told on the console when the page calls the plugin's methods on a movie's element: the movie
  // plays apart from the page, which the window then says.
  const scriptingNotice = "vimbrel-flash-scripting-unavailable";
  const pluginMethods = ["PercentLoaded", "SetVariable", "GetVariable", "Play", "StopPlay",
    "GotoFrame", "TCallLabel", "TGotoLabel", "IsPlaying", "TotalFrames", "Rewind", "Zoom"];
  let scriptingTold = false;
  // Told with a method's name when the page calls a plugin method the player here lacks.
  const methodNotice = "vimbrel-flash-method-missing:";
  const methodsTold = new Set();
  const seen = new WeakSet();
  const playing = new Map();  // the page's element -> the player in its place
  let players = 0;
  let pageHasItsOwn = false;
  // The page's own, before its scripts can change them.
  const PageRequest = window.XMLHttpRequest;
  const setPrototype = Object.setPrototypeOf;
  const hasOwn = (object, name) => Object.prototype.hasOwnProperty.call(object, name);

  /* @FLASH_ELEMENT@ */
  /* @PLAYER_OPTIONS@ */

  // Pages look for the plugin before they write their movie.
  function announcePlugin() {
    const plugin = {
      name: "Shockwave Flash",
      description: "Shockwave Flash 32.0 r0",
      filename: "libpepflashplayer.so",
      version: "32.0.0.465",
    };
    const types = [
      {type: flashTypes[0], suffixes: "swf", description: "Shockwave Flash"},
      {type: flashTypes[1], suffixes: "spl", description: "FutureSplash Player"},
    ];
    types.forEach((t, i) => {
      t.enabledPlugin = plugin;
      plugin[i] = t;
      plugin[t.type] = t;
    });
    plugin.length = types.length;
    plugin.item = (i) => plugin[i] || null;
    plugin.namedItem = (n) => plugin[n] || null;
    function listOf(real, added, key) {
      const all = Array.from(real).concat(added);
      const list = {length: all.length, refresh() {}};
      list.item = (i) => all[i] || null;
      list.namedItem = (n) => list[n] || null;
      list[Symbol.iterator] = () => all[Symbol.iterator]();
      all.forEach((e, i) => {
        list[i] = e;
        if (!(e[key] in list)) {
          list[e[key]] = e;
        }
      });
      return list;
    }
    // Built when the page first asks: reading the engine's own lists costs a page that never
    // does.
    function lazily(name, added, key) {
      const real = Object.getOwnPropertyDescriptor(Navigator.prototype, name).get;
      let list = null;
      Object.defineProperty(navigator, name, {
        get: () => list || (list = listOf(real.call(navigator), added, key)),
        configurable: true,
      });
    }
    lazily("plugins", [plugin], "name");
    lazily("mimeTypes", types, "type");
  }

  function looksLikeMovie(address) {
    return /\.(swf|spl)([?#]|$)/i.test(address || "");
  }

  // The movie an OBJECT or EMBED element plays, with its parameters; null when it plays none.
  function movieOf(element) {
    const type = (element.getAttribute("type") || "").toLowerCase();
    const params = playerParams(element);
    let address;
    let flash;
    if (element.localName === "embed") {
      address = element.getAttribute("src");
      flash = type ? flashTypes.includes(type) : looksLikeMovie(address);
    } else {
      // The movie the scan lists for the element is the one that plays.
      address = objectMovie(element);
      const classId = (element.getAttribute("classid") || "").trim().toLowerCase();
      const codeBase = (element.getAttribute("codebase") || "").toLowerCase();
      flash = classId.replace(/^clsid:/, "") === flashClassId || codeBase.includes(playerDomain) ||
          (type ? flashTypes.includes(type) : looksLikeMovie(address));
    }
    if (!flash || !address) {
      return null;
    }
    try {
      return {url: new URL(address, document.baseURI).href, params};
    } catch (e) {
      return null;
    }
  }

  function insideAnotherMovie(element) {
    for (let up = element.parentElement; up; up = up.parentElement) {
      if ((up.localName === "object" || up.localName === "embed") && movieOf(up)) {
        return true;
      }
    }
    return false;
  }

  // Players start as the page loads them, as the plugin's did: once the document is parsed (an
  // element's parameters are there by then) and the script that wrote the element has run.
  let parsed = null;
  function pageSettled() {
    if (!parsed) {
      parsed = new Promise((resolve) => {
        if (document.readyState !== "loading") {
          resolve();
        } else {
          addEventListener("DOMContentLoaded", () => resolve(), {once: true});
        }
      });
    }
    return parsed.then(() => new Promise((resolve) => setTimeout(resolve, 0)));
  }

  function size(given, measured) {
    if (given && /^\d+(\.\d+)?$/.test(given.trim())) {
      return given.trim() + "px";
    }
    if (given && /^\d+(\.\d+)?%$/.test(given.trim())) {
      return given.trim();
    }
    return measured > 0 ? measured + "px" : "";
  }

  // Whether another player may start: the top document counts them for every frame. A frame
  // asks it by message; the message carries no content, only a number to match the answer.
  let asked = 0;
  const waiting = new Map();
  function grant() {
    const granted = players < maxPlayers;
    players += granted ? 1 : 0;
    return granted;
  }
  function ticket() {
    if (window === window.top) {
      return Promise.resolve(grant());
    }
    const id = ++asked;
    return new Promise((resolve) => {
      waiting.set(id, resolve);
      setTimeout(() => waiting.delete(id) && resolve(false), 5000);
      window.top.postMessage({[ticketAsk]: id}, "*");
    });
  }
  addEventListener("message", (event) => {
    const data = event.data;
    if (!data || typeof data !== "object") {
      return;
    }
    if (window === window.top && Number.isInteger(data[ticketAsk]) && event.source) {
      event.source.postMessage({[ticketAnswer]: data[ticketAsk], granted: grant()}, "*");
    } else if (event.source === window.top && waiting.has(data[ticketAnswer])) {
      const resolve = waiting.get(data[ticketAnswer]);
      waiting.delete(data[ticketAnswer]);
      resolve(data.granted === true);
    }
  });

  function play(element) {
    if (!playMovies) {
      return;
    }
    pageSettled().then(() => {
      if (!element.isConnected || insideAnotherMovie(element)) {
        return;
      }
      const movie = movieOf(element);
      if (movie) {
        ticket().then((granted) => granted && start(element, movie));
      }
    });
  }

  function start(element, movie) {
    if (!element.isConnected) {
      return;
    }
    const ask = new URLSearchParams({movie: movie.url});
    const params = movie.params;
    if (params.flashvars) {
      ask.set("vars", params.flashvars);
    }
    // Relative addresses resolve against the page, or its base parameter, as under the plugin.
    let base = document.baseURI;
    if (params.base) {
      try {
        base = new URL(params.base, document.baseURI).href;
      } catch (e) {
        // a base that is no address is left out, as the plugin did
      }
    }
    ask.set("base", base);
    if ((params.play || "").toLowerCase() === "false") {
      ask.set("play", "false");
    }
    for (const name of ["bgcolor", "wmode", "scale", "salign", "quality", "menu", "loop",
                        "allowfullscreen"]) {
      if (name in params) {
        ask.set(name, params[name]);
      }
    }
    // The plugin's rule: the page's own movies talk to it unless told never; another origin's
    // only when told always, which here they cannot: they play apart, and the user is told.
    const access = (params.allowscriptaccess || "samedomain").toLowerCase();
    const pagesOwn = new URL(movie.url).origin === location.origin;
    if (access === "always" && !pagesOwn) {
      tellScriptingUnavailable();
    }
    const box = element.getBoundingClientRect();
    const width = size(element.getAttribute("width"), box.width) || "550px";
    const height = size(element.getAttribute("height"), box.height) || "400px";
    const inFrame = () => startInFrame(element, movie, ask, width, height);
    if (access === "never" || !pagesOwn || !playerScheme) {
      inFrame();
      return;
    }
    startInPage(element, ask, width, height).then((played) => played || inFrame(), inFrame);
  }

  function tellScriptingUnavailable() {
    if (!scriptingTold) {
      scriptingTold = true;
      console.info(scriptingNotice);
    }
  }

  function takePlace(element, player, address, width, height) {
    player.setAttribute("data-flash-movie", address);
    player.style.width = width;
    player.style.height = height;
    element.parentNode.insertBefore(player, element);
    playing.set(element, player);
    element.style.setProperty("display", "none", "important");
  }

  function startInFrame(element, movie, ask, width, height) {
    if (!element.isConnected) {
      return;
    }
    const frame = document.createElement("iframe");
    frame.src = playerFrame + "?" + ask.toString();
    frame.title = "Flash movie";
    // The page's origin, which the program needs to know whether a private movie may be fetched.
    frame.referrerPolicy = "origin";
    frame.setAttribute("sandbox", "allow-scripts allow-same-origin");
    frame.style.border = "0";
    frame.style.display = "inline-block";
    takePlace(element, frame, movie.url, width, height);
    // The page's calls fail as they did before, but the user learns why.
    for (const name of pluginMethods) {
      if (!(name in element)) {
        element[name] = function () {
          tellScriptingUnavailable();
          throw new Error("This Flash movie plays apart from the page's scripts");
        };
      }
    }
  }

  // ---- Players in the page's own world ----

  // The service's address as this world asks it: through the program's relay.
  function relayed(address) {
    return address.replace(/^http:\/\/127\.0\.0\.1:/, playerScheme + "://127.0.0.1:");
  }

  // A GET through the relay; the status is the service's, which the relay tells in the type.
  function relayGet(address, type) {
    return new Promise((resolve) => {
      const request = new PageRequest();
      request.open("GET", address);
      request.responseType = type;
      request.onload = () => {
        const kind = request.getResponseHeader("Content-Type") || "";
        const failed = /^application\/x-vimbrel-status-(\d+)/.exec(kind);
        resolve({status: failed ? Number(failed[1]) : 200, type: failed ? "" : kind,
          body: request.response});
      };
      request.onerror = () => resolve({status: 0, type: "", body: null});
      request.send();
    });
  }

  // The runtime asks with fetch, which the relay's scheme does not serve: its requests there go
  // by XMLHttpRequest; every other fetch is the page's own.
  let fetchRelayed = false;
  function relayFetches() {
    if (fetchRelayed) {
      return;
    }
    fetchRelayed = true;
    const pageFetch = window.fetch;
    window.fetch = function (input, init) {
      const address = typeof input === "string" ? input : String((input && input.url) || input);
      if (!address.startsWith(playerScheme + ":")) {
        return pageFetch.apply(this, arguments);
      }
      const method = ((init && init.method) || (input && input.method) || "GET").toUpperCase();
      if (method !== "GET") {
        return Promise.reject(new TypeError("Failed to fetch"));
      }
      return relayGet(address, "arraybuffer").then((answer) => {
        if (answer.status === 0) {
          throw new TypeError("Failed to fetch");
        }
        const empty = [204, 205, 304].includes(answer.status);
        return new Response(empty ? null : answer.body,
          {status: answer.status, headers: answer.type ? {"Content-Type": answer.type} : {}});
      });
    };
  }

  let runtime = null;
  let ownRuntime = false;
  function loadRuntime(folder) {
    if (!runtime) {
      ownRuntime = true;
      relayFetches();
      runtime = new Promise((resolve, reject) => {
        window.RufflePlayer = window.RufflePlayer || {};
        window.RufflePlayer.config = {polyfills: false, publicPath: folder};
        const script = document.createElement("script");
        script.src = folder + "ruffle.js";
        script.setAttribute("data-flash-player", "");
        script.onload = () => resolve();
        script.onerror = () => reject(new Error("the player did not load"));
        (document.head || document.documentElement).appendChild(script);
      });
    }
    return runtime;
  }

  // The page's element speaks for its player: the methods the movie adds and the plugin's own
  // are found on it, however the page holds it.
  function speakFor(element, player) {
    const methods = {
      PercentLoaded: () => player.PercentLoaded(),
      IsPlaying: () => player.ruffle().isPlaying,
      Play: () => player.ruffle().resume(),
      StopPlay: () => player.ruffle().pause(),
    };
    for (const name of pluginMethods) {
      methods[name] = methods[name] || function () {
        if (!methodsTold.has(name)) {
          methodsTold.add(name);
          console.info(methodNotice + name);
        }
        throw new Error("This Flash player has no " + name);
      };
    }
    const own = (name) => typeof name === "string" && (hasOwn(player, name) || hasOwn(methods, name));
    const mine = (name) => hasOwn(player, name) ? player[name] : methods[name];
    setPrototype(element, new Proxy(Object.getPrototypeOf(element), {
      get: (target, name, receiver) => own(name) ? mine(name) : Reflect.get(target, name, receiver),
      has: (target, name) => own(name) || Reflect.has(target, name),
    }));
  }

  // Resolves true once the movie plays in the page, false when it is to play apart.
  async function startInPage(element, ask, width, height) {
    ask.set("in", "page");
    const asked = await relayGet(relayed(playerFrame) + "?" + ask.toString(), "json");
    if (asked.status !== 200 || !asked.body) {
      return false;
    }
    const config = asked.body;
    for (const key of ["movie", "loads", "started", "runtime"]) {
      config[key] = relayed(config[key]);
    }
    await loadRuntime(config.runtime);
    const movie = await relayGet(config.movie, "arraybuffer");
    if (movie.status === 409 || !element.isConnected) {
      return movie.status !== 409;
    }
    if (movie.status !== 200) {
      const told = document.createElement("div");
      told.setAttribute("role", "alert");
      told.textContent = "The movie cannot be played: " +
          (movie.body ? new TextDecoder().decode(movie.body) : "HTTP " + movie.status);
      told.style.display = "inline-block";
      takePlace(element, told, config.address, width, height);
      return true;
    }
    const player = window.RufflePlayer.newest().createPlayer();
    // What the movie knows its element by.
    const name = element.id || element.getAttribute("name");
    if (name) {
      player.setAttribute("name", name);
    }
    player.style.display = "inline-block";
    takePlace(element, player, config.address, width, height);
    speakFor(element, player);
    const options = runtimeOptions(config, movie.body);
    options.allowScriptAccess = true;
    player.addEventListener("loadedmetadata", () => fetch(config.started), {once: true});
    player.ruffle().load(options);
    return true;
  }

  function consider(element) {
    if (!seen.has(element)) {
      seen.add(element);
      play(element);
    }
  }

  function look(node) {
    if (pageHasItsOwn || node.nodeType !== 1) {
      return;
    }
    if (node.localName === "object" || node.localName === "embed") {
      consider(node);
    }
    if (node.firstElementChild) {
      node.querySelectorAll("object, embed").forEach(consider);
    }
  }

  announcePlugin();
  new MutationObserver((records) => {
    // A page that brings its own player keeps it alone.
    if (window.RufflePlayer && !ownRuntime) {
      pageHasItsOwn = true;
    }
    for (const record of records) {
      record.addedNodes.forEach(look);
    }
    // A movie the page takes away takes its player with it.
    for (const [element, player] of playing) {
      if (!element.isConnected) {
        player.remove();
        playing.delete(element);
      }
    }
  }).observe(document, {childList: true, subtree: true});
})();
