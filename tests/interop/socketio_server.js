// Socket.IO servers for the interop test, on loopback:
//   main    Engine.IO 4, path /v2.0/       answers "is-backside-required"
//   logs    Engine.IO 4, path /socket.io/  announces "sessionCreated" on connect
//   frames  Engine.IO 3 allowed, path /v1.1/
// Usage: node socketio_server.js <node_modules folder>
// Prints {"ready":true,"ports":{...}} first, then one JSON line per thing it sees.
"use strict";
const http = require("http");
const path = require("path");

const modules = process.argv[2];
const { Server } = require(path.join(modules, "socket.io"));
const socketParser = require(path.join(modules, "socket.io-parser"));

function out(line) {
  process.stdout.write(JSON.stringify(line) + "\n");
}

// Servers of the Engine.IO 3 era accept a client's connect to the default namespace that
// the server has already joined; socket.io 4 closes the connection instead. This decoder
// drops that repeated connect (and reports it), so the rest of the exchange can be checked.
function tolerantParser(name) {
  class Decoder extends socketParser.Decoder {
    add(data) {
      if (typeof data === "string" && /^0(\/,?)?$/.test(data)) {
        out({ server: name, kind: "repeated-connect", data });
        return;
      }
      super.add(data);
    }
  }
  return { Encoder: socketParser.Encoder, Decoder, protocol: socketParser.protocol };
}

function start(name, options, onSocket) {
  return new Promise((resolve) => {
    const httpServer = http.createServer();
    const io = new Server(httpServer, { transports: ["websocket"], ...options });
    io.engine.on("connection", (conn) => {
      const query = Object.fromEntries(new URL(conn.request.url, "http://localhost").searchParams);
      out({ server: name, kind: "engine-connection", protocol: conn.protocol, query,
            origin: conn.request.headers.origin || "" });
      conn.on("packet", (packet) => {
        if (packet.type === "message")
          out({ server: name, kind: "message", data: String(packet.data).slice(0, 2000) });
        else
          out({ server: name, kind: packet.type });
      });
      conn.on("close", (reason) => out({ server: name, kind: "close", reason }));
    });
    io.on("connection", (socket) => {
      out({ server: name, kind: "connect" });
      socket.onAny((event, ...args) => {
        const acknowledged = args.length > 0 && typeof args[args.length - 1] === "function";
        out({ server: name, kind: "event", name: event, payload: args[0], acknowledged });
      });
      if (onSocket)
        onSocket(socket);
    });
    httpServer.listen(0, "127.0.0.1", () => resolve(httpServer.address().port));
  });
}

(async () => {
  const quick = { pingInterval: 200, pingTimeout: 400 };
  const main = await start("main", { path: "/v2.0/", ...quick }, (socket) => {
    socket.on("is-backside-required", () => socket.emit("is-backside-required", { isBacksideProofRequired: true }));
  });
  const logs = await start("logs", { path: "/socket.io/", ...quick }, (socket) => {
    socket.emit("sessionCreated", { message: "interop-session" });
  });
  const frames = await start("frames", {
    path: "/v1.1/", allowEIO3: true, pingInterval: 1000, pingTimeout: 5000, parser: tolerantParser("frames"),
  });
  out({ ready: true, ports: { main, logs, frames } });
})();

// Ends with the test that started it.
process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
