#!/usr/bin/env python3
"""Vislanto's MCP bridge: an AI assistant's desktop application starts this script and speaks the
Model Context Protocol with it over stdin and stdout (JSON-RPC 2.0, one message a line); the bridge
hands every tool listing and tool call to the MCP server of a running Vislanto on 127.0.0.1.

Configuration, from the environment (Vislanto's Preferences > General copies a ready snippet):
  VISLANTO_MCP_URL    the server, "http://127.0.0.1:7475" unless the port was changed
  VISLANTO_MCP_TOKEN  the server's access token

Only Python 3's standard library is used. The token is sent in the X-Vislanto-Token header and
nowhere else: it is never logged, never part of an answer, and never sent to a host outside this
machine's loopback. Diagnostics go to stderr, which the desktop application keeps as the server's log.
"""

import http.client
import ipaddress
import json
import os
import re
import socket
import sys
import threading
import urllib.parse
from concurrent.futures import ThreadPoolExecutor

BRIDGE_NAME = "vislanto"
BRIDGE_VERSION = "0.9.3"
DEFAULT_URL = "http://127.0.0.1:7475"
TOKEN_HEADER = "X-Vislanto-Token"

# Newest first; a client that asks for another version gets the newest.
PROTOCOL_VERSIONS = ("2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05")

# JSON-RPC 2.0 error codes.
PARSE_ERROR = -32700
INVALID_REQUEST = -32600
METHOD_NOT_FOUND = -32601
INVALID_PARAMS = -32602
INTERNAL_ERROR = -32603

# The server gives a call up to 30 minutes when its tool asks for them (a long run to a frame); the
# socket waits a little longer so that the server's own time-out answer is the one the user sees.
CALL_TIMEOUT_S = 1830.0
LIST_TIMEOUT_S = 30.0
# How often the bridge asks for the tool list to tell the assistant when it changed (the program was
# started again with other features on).
LIST_WATCH_S = 2.0
# A tool answer larger than this is not read (a full-size screenshot is a few MiB).
MAX_ANSWER_BYTES = 256 << 20
# A line from the assistant longer than this is refused unread.
MAX_LINE_BYTES = 64 << 20
# A line whose arrays and objects nest deeper than this is refused before it is parsed: Python's
# parser recurses once per level and would end the bridge. The message and its params take three
# levels above the tool's arguments, which the program takes 64 deep.
MAX_LINE_DEPTH = 67

INSTRUCTIONS = (
    "Tools of Vislanto, an Amiga workbench with an emulated Amiga (an A500 unless another model is "
    "chosen), its debugger and its disk tools. Call get_status first: it says whether a machine is "
    "running and which model it is. Addresses are integers or hex strings such as \"$FC00D2\"."
)


# A JSON string, escapes included: what the nesting count skips.
JSON_STRING = re.compile(r'"(?:[^"\\]|\\.)*"', re.DOTALL)
BRACKETS = re.compile(r"[\[\]{}]")


def nesting_depth(text):
    """How deeply the arrays and objects of a JSON text nest, brackets inside strings not counted; 0
    for a text with too few brackets to nest deeper than MAX_LINE_DEPTH."""
    if text.count("[") + text.count("{") <= MAX_LINE_DEPTH:
        return 0
    depth = deepest = 0
    for bracket in BRACKETS.findall(JSON_STRING.sub("", text)):
        if bracket in "[{":
            depth += 1
            deepest = max(deepest, depth)
        elif depth > 0:
            depth -= 1
    return deepest


def log(text):
    """One diagnostic line on stderr; never called with the token."""
    try:
        sys.stderr.write("vislanto-mcp-bridge: " + text + "\n")
        sys.stderr.flush()
    except (OSError, ValueError):
        pass


class BridgeError(Exception):
    """A failure to reach the program or to read its answer, worded for the assistant."""


class ServerLink:
    """The HTTP side: GET /tools and POST /tool on the program's MCP server."""

    def __init__(self, url, token):
        self.url = "VISLANTO_MCP_URL"
        self.token = token
        self.problem = None
        self.host = None
        self.port = None
        self.base = ""
        parsed = urllib.parse.urlsplit(url)
        try:
            port = parsed.port
        except ValueError:
            parsed = None
        if parsed is None or parsed.scheme != "http" or not parsed.hostname:
            self.problem = (
                "VISLANTO_MCP_URL is not an http:// address with a port: copy the configuration again "
                "from Vislanto's Preferences > General"
            )
            return
        # Shown in messages and the log: the address without anything a user may have put after it.
        host = "[%s]" % parsed.hostname if ":" in parsed.hostname else parsed.hostname
        self.url = "http://%s:%d" % (host, port or 80)
        if not is_loopback(parsed.hostname):
            # The token would travel in the clear to another machine; the program only listens on
            # the loopback address anyway.
            self.problem = (
                "VISLANTO_MCP_URL names the host %s, which is not this machine's loopback address: "
                "Vislanto's MCP server only listens on 127.0.0.1" % parsed.hostname
            )
            return
        self.host = parsed.hostname
        self.port = port or 80
        self.base = parsed.path.rstrip("/")
        if not token:
            self.problem = (
                "VISLANTO_MCP_TOKEN is not set: copy the configuration from Vislanto's Preferences > General "
                "(Copy Claude Desktop config) into the assistant's configuration"
            )

    def not_running(self):
        return (
            "Vislanto is not running, or its MCP server is off: nothing answers at %s. Start Vislanto with "
            "\"Enable MCP server\" ticked in Preferences > General (or with --mcp-port), then try again."
            % self.url
        )

    def request(self, method, path, body, timeout, hold=None):
        """The server's decoded JSON answer and HTTP status; BridgeError when it cannot be had.

        hold, when given, is called with the connection before the request is sent, so that another
        thread can end the wait (a cancelled call) by closing its socket."""
        if self.problem:
            raise BridgeError(self.problem)
        headers = {TOKEN_HEADER: self.token, "Accept": "application/json"}
        data = None
        if body is not None:
            data = json.dumps(body, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
            headers["Content-Type"] = "application/json"
        # http.client directly: urllib would honour http_proxy and send the token through a proxy.
        connection = http.client.HTTPConnection(self.host, self.port, timeout=timeout)
        try:
            try:
                if hold is not None:
                    connection.connect()
                    hold(connection)
                connection.request(method, self.base + path, body=data, headers=headers)
                response = connection.getresponse()
                length = response.getheader("Content-Length")
                if length is not None and length.isdigit() and int(length) > MAX_ANSWER_BYTES:
                    raise BridgeError("Vislanto's answer is larger than the bridge reads (%s bytes)" % length)
                raw = response.read(MAX_ANSWER_BYTES + 1)
            except (ConnectionRefusedError, ConnectionResetError, ConnectionAbortedError, BrokenPipeError):
                raise BridgeError(self.not_running())
            except TimeoutError:
                raise BridgeError("Vislanto did not answer within %d seconds" % int(timeout))
            except (OSError, http.client.HTTPException) as error:
                raise BridgeError("could not reach Vislanto at %s: %s" % (self.url, describe(error)))
        finally:
            connection.close()
        if len(raw) > MAX_ANSWER_BYTES:
            raise BridgeError("Vislanto's answer is larger than the bridge reads")
        status = response.status
        try:
            answer = json.loads(raw.decode("utf-8", errors="replace")) if raw else None
        except ValueError:
            answer = None
        if status == 401:
            raise BridgeError(
                "Vislanto refused the token: VISLANTO_MCP_TOKEN is not the token shown in Vislanto's "
                "Preferences > General (it changes when Regenerate is pressed); copy the configuration again"
            )
        if status != 200:
            said = answer.get("error") if isinstance(answer, dict) else None
            if not isinstance(said, str) or not said:
                said = "HTTP status %d" % status
            raise BridgeError("Vislanto answered %d: %s" % (status, said))
        if answer is None:
            raise BridgeError("Vislanto's answer is not JSON")
        return answer


def is_loopback(host):
    if host.lower() == "localhost":
        return True
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


def describe(error):
    text = str(error)
    return text if text else type(error).__name__


def tool_entry(entry):
    """One catalogue entry as tools/list gives it; None for an entry without a name."""
    if not isinstance(entry, dict) or not isinstance(entry.get("name"), str) or not entry["name"]:
        return None
    schema = entry.get("inputSchema")
    if not isinstance(schema, dict) or schema.get("type") != "object":
        schema = {"type": "object", "properties": {}}
    tool = {"name": entry["name"], "inputSchema": schema}
    if isinstance(entry.get("description"), str):
        tool["description"] = entry["description"]
    for optional in ("title", "annotations", "outputSchema"):
        if isinstance(entry.get(optional), (str, dict)):
            tool[optional] = entry[optional]
    return tool


def call_result(answer):
    """A tool's JSON answer as MCP content: its PNGs as images, the rest as one text."""
    content = []
    rest = answer
    if isinstance(answer, dict):
        rest = {}
        for key, value in answer.items():
            if key.endswith("png_base64") and isinstance(value, str) and value:
                content.append({"type": "image", "data": value, "mimeType": "image/png"})
            else:
                rest[key] = value
    text = json.dumps(rest, ensure_ascii=False, separators=(",", ":"))
    content.insert(0, {"type": "text", "text": text})
    is_error = isinstance(answer, dict) and "error" in answer
    return {"content": content, "isError": is_error}


def error_result(text):
    return {"content": [{"type": "text", "text": text}], "isError": True}


def is_unknown_tool(answer, name):
    """True for the program's answer to a tool name it does not serve."""
    return answer == {"error": "unknown tool: " + name}


def catalogue_digest(catalogue):
    """What identifies a tool list, to see when the program serves another one."""
    return json.dumps(catalogue, sort_keys=True, separators=(",", ":"))


class PendingCall:
    """A tool call the bridge is waiting on: cancelling it closes its connection, and no answer follows."""

    def __init__(self):
        self.lock = threading.Lock()
        self.cancelled = False
        self.connection = None

    def hold(self, connection):
        with self.lock:
            self.connection = connection
            cancelled = self.cancelled
        if cancelled:
            close_socket(connection)

    def cancel(self):
        with self.lock:
            self.cancelled = True
            connection = self.connection
        if connection is not None:
            close_socket(connection)


def close_socket(connection):
    """Ends a blocked read on the connection from another thread."""
    sock = getattr(connection, "sock", None)
    if sock is None:
        return
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass


class Bridge:
    """The MCP side: reads requests from stdin, answers on stdout."""

    def __init__(self, link, out):
        self.link = link
        self.out = out
        self.write_lock = threading.Lock()
        # Tool calls wait on the program (a call may wait for emulated frames) while pings and
        # further calls are answered.
        self.workers = ThreadPoolExecutor(max_workers=8, thread_name_prefix="tool")
        # Calls under way by request id, so that notifications/cancelled can end them.
        self.pending = {}
        self.pending_lock = threading.Lock()
        # The tool list last served or seen, and the watch that tells the assistant when it changes.
        self.known_catalogue = None
        self.catalogue_lock = threading.Lock()
        self.watching = threading.Event()
        self.stopped = threading.Event()

    def send(self, message):
        line = json.dumps(message, ensure_ascii=True, separators=(",", ":")) + "\n"
        with self.write_lock:
            try:
                self.out.write(line.encode("ascii"))
                self.out.flush()
            except (OSError, ValueError):
                pass

    def reply(self, request_id, result):
        self.send({"jsonrpc": "2.0", "id": request_id, "result": result})

    def fail(self, request_id, code, message):
        self.send({"jsonrpc": "2.0", "id": request_id, "error": {"code": code, "message": message}})

    def handle_line(self, raw):
        try:
            self.handle_text(raw)
        except Exception as error:  # noqa: BLE001 - no line may end the bridge
            self.fail(None, INTERNAL_ERROR, "bridge fault: %s" % describe(error))

    def handle_text(self, raw):
        if not raw.strip():
            return
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError as error:
            self.fail(None, PARSE_ERROR, "Parse error: %s" % describe(error))
            return
        if nesting_depth(text) > MAX_LINE_DEPTH:
            self.fail(None, PARSE_ERROR, "Parse error: arrays and objects nested more than %d deep" % MAX_LINE_DEPTH)
            return
        try:
            message = json.loads(text)
        except (ValueError, RecursionError) as error:
            self.fail(None, PARSE_ERROR, "Parse error: %s" % describe(error))
            return
        if isinstance(message, list):
            # A batch: each request answered on its own line as it completes.
            if not message:
                self.fail(None, INVALID_REQUEST, "Invalid Request: empty batch")
            for item in message:
                self.handle_message(item)
            return
        self.handle_message(message)

    def handle_message(self, message):
        if not isinstance(message, dict):
            self.fail(None, INVALID_REQUEST, "Invalid Request: not a JSON object")
            return
        has_id = "id" in message
        request_id = message.get("id")
        if has_id and (isinstance(request_id, bool) or not isinstance(request_id, (str, int, float, type(None)))):
            self.fail(None, INVALID_REQUEST, "Invalid Request: id must be a string or a number")
            return
        method = message.get("method")
        if message.get("jsonrpc") != "2.0" or not isinstance(method, str):
            is_answer = "method" not in message and ("result" in message or "error" in message)
            if not has_id or is_answer:
                return  # an answer to nothing the bridge asked, or a malformed notification
            self.fail(request_id, INVALID_REQUEST, "Invalid Request: needs \"jsonrpc\": \"2.0\" and a method")
            return
        params = message.get("params", {})
        if params is None:
            params = {}
        if not has_id:
            if method == "notifications/cancelled" and isinstance(params, dict):
                self.cancel(params.get("requestId"))
            elif method == "notifications/initialized":
                self.start_watch()
            # Other notifications (roots changed, progress) need nothing from the bridge.
            return
        if not isinstance(params, dict):
            self.fail(request_id, INVALID_PARAMS, "Invalid params: an object is expected")
            return
        if method == "initialize":
            self.reply(request_id, self.initialize(params))
        elif method == "ping":
            self.reply(request_id, {})
        elif method == "tools/list":
            self.workers.submit(self.list_tools, request_id)
        elif method == "tools/call":
            name = params.get("name")
            arguments = params.get("arguments", {})
            if arguments is None:
                arguments = {}
            if not isinstance(name, str) or not name:
                self.fail(request_id, INVALID_PARAMS, "Invalid params: tools/call needs the tool's name")
            elif not isinstance(arguments, dict):
                self.fail(request_id, INVALID_PARAMS, "Invalid params: arguments must be an object")
            else:
                call = PendingCall()
                key = pending_key(request_id)
                with self.pending_lock:
                    self.pending[key] = call
                self.workers.submit(self.call_tool, request_id, name, arguments, call)
        else:
            self.fail(request_id, METHOD_NOT_FOUND, "Method not found: %s" % method)

    def initialize(self, params):
        asked = params.get("protocolVersion")
        version = asked if asked in PROTOCOL_VERSIONS else PROTOCOL_VERSIONS[0]
        return {
            "protocolVersion": version,
            "capabilities": {"tools": {"listChanged": True}},
            "serverInfo": {"name": BRIDGE_NAME, "version": BRIDGE_VERSION},
            "instructions": INSTRUCTIONS,
        }

    def list_tools(self, request_id):
        try:
            catalogue = self.link.request("GET", "/tools", None, LIST_TIMEOUT_S)
        except BridgeError as error:
            log(str(error))
            self.fail(request_id, INTERNAL_ERROR, str(error))
            return
        except Exception as error:  # noqa: BLE001 - the assistant must get an answer
            self.fail(request_id, INTERNAL_ERROR, "bridge fault: %s" % describe(error))
            return
        if not isinstance(catalogue, list):
            self.fail(request_id, INTERNAL_ERROR, "Vislanto's tool list is not a JSON array")
            return
        tools = [tool for tool in (tool_entry(entry) for entry in catalogue) if tool is not None]
        with self.catalogue_lock:
            self.known_catalogue = catalogue_digest(catalogue)
        self.reply(request_id, {"tools": tools})

    def call_tool(self, request_id, name, arguments, call):
        unknown = False
        try:
            answer = self.link.request(
                "POST", "/tool", {"name": name, "args": arguments}, CALL_TIMEOUT_S, hold=call.hold
            )
            unknown = is_unknown_tool(answer, name)
            result = call_result(answer)
        except BridgeError as error:
            if not call.cancelled:
                log("%s: %s" % (name, error))
            result = error_result(str(error))
        except Exception as error:  # noqa: BLE001 - the assistant must get an answer
            result = error_result("bridge fault: %s" % describe(error))
        with self.pending_lock:
            self.pending.pop(pending_key(request_id), None)
        # A cancelled request is not answered at all.
        if call.cancelled:
            return
        if unknown:
            self.fail(request_id, INVALID_PARAMS, "Unknown tool: %s" % name)
        else:
            self.reply(request_id, result)

    def cancel(self, request_id):
        if isinstance(request_id, bool) or not isinstance(request_id, (str, int, float)):
            return
        with self.pending_lock:
            call = self.pending.get(pending_key(request_id))
        if call is not None:
            call.cancel()

    def start_watch(self):
        """Watches the program's tool list once the assistant is ready for notifications."""
        if self.watching.is_set():
            return
        self.watching.set()
        threading.Thread(target=self.watch_catalogue, name="list-watch", daemon=True).start()

    def watch_catalogue(self):
        while not self.stopped.wait(LIST_WATCH_S):
            try:
                catalogue = self.link.request("GET", "/tools", None, LIST_TIMEOUT_S)
            except Exception:  # noqa: BLE001 - the program may be stopped for a while; try again later
                continue
            if not isinstance(catalogue, list):
                continue
            digest = catalogue_digest(catalogue)
            with self.catalogue_lock:
                changed = self.known_catalogue is not None and digest != self.known_catalogue
                self.known_catalogue = digest
            if changed:
                self.send({"jsonrpc": "2.0", "method": "notifications/tools/list_changed"})

    def run(self, source):
        while True:
            try:
                raw = source.readline(MAX_LINE_BYTES + 1)
            except (OSError, ValueError):
                break
            if not raw:
                break
            if len(raw) > MAX_LINE_BYTES and not raw.endswith(b"\n"):
                # Skip the rest of the over-long line, then say so.
                while raw and not raw.endswith(b"\n"):
                    raw = source.readline(MAX_LINE_BYTES)
                self.fail(None, INVALID_REQUEST, "Invalid Request: line longer than %d bytes" % MAX_LINE_BYTES)
                continue
            self.handle_line(raw)
        # Input has ended: the calls already asked for are still answered (a script that pipes its
        # requests in reads them); each is bounded by the server's own time limit.
        self.stopped.set()
        self.workers.shutdown(wait=True)


def pending_key(request_id):
    """Request ids 1 and 1.0 are one request; "1" is another."""
    if isinstance(request_id, float) and request_id.is_integer():
        return ("n", int(request_id))
    return ("s" if isinstance(request_id, str) else "n", request_id)


def main():
    url = os.environ.get("VISLANTO_MCP_URL", "").strip() or DEFAULT_URL
    token = os.environ.get("VISLANTO_MCP_TOKEN", "").strip()
    link = ServerLink(url, token)
    log("serving %s for the assistant%s" % (link.url, "" if link.problem is None else " (" + link.problem + ")"))
    Bridge(link, sys.stdout.buffer).run(sys.stdin.buffer)


if __name__ == "__main__":
    main()
