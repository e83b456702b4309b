// Drives the MCP bridge with the official TypeScript SDK client, the way an assistant's desktop
// application does: the server is started from a claude_desktop_config.json snippet ("command",
// "args", "env" of mcpServers.vislanto), then the plan's steps run in order and what each answered
// is printed as one JSON report on stdout.
//
//   node bridge_session.mjs SNIPPET.json PLAN.json
//
// A plan is {"steps": [...], "raw": [...]}. A step is one of
//   {"do": "list"}                              tools/list
//   {"do": "call", "name": N, "args": {...}}    tools/call; "images": PREFIX saves image content as
//                                               PREFIX_<n>.png and reports the file instead of the data
//   {"do": "ping"}
//   {"do": "waitListChanged"}                   waits (up to a minute) for notifications/tools/list_changed
//   {"do": "idle", "ms": N}                      does nothing for N ms (a bounded look at a machine that
//                                               should not move)
// A call step with "abortWhenFile": PATH is cancelled (the SDK sends notifications/cancelled) once
// that file exists; with "abortWhenRunning": N, once N answers of get_status (called beside it, one
// after another) have said that the machine runs and is not paused; with "abortWhenFrame":
// {"step": K, "key": KEY, "plus": N}, once get_status (called the same way) says frameCount has reached
// the number KEY of step K's answer plus N. It then reports {"thrown": ...} at once, with the last
// frameCount those reads saw ("seenFrame").
// "argsFromStep": {ARG: {"step": K, "key": KEY, "plus": N}} sets the argument ARG to the number KEY
// of the JSON text step K's tool answered, plus N.
// "raw" lines are written as they stand to a second bridge started from the same snippet, outside
// the SDK (malformed lines, unknown methods); every line it answers is reported.
//
// Each step reports {"ok": result} or {"thrown": message}; the report also holds the server's
// initialize answer, everything the bridge wrote on stderr, the client's own errors ("errors": an
// answer to a request it no longer waits for lands there) and the list-changed notifications counted.

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { ToolListChangedNotificationSchema } from "@modelcontextprotocol/sdk/types.js";
import { spawn } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";

const [snippetPath, planPath] = process.argv.slice(2);
const server = JSON.parse(readFileSync(snippetPath, "utf8")).mcpServers.vislanto;
const plan = JSON.parse(readFileSync(planPath, "utf8"));
const report = { steps: [], raw: [], stderr: "", errors: [], listChanged: 0 };

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Resolves once `test` holds, checked every 20 ms for at most `limitMs`.
async function until(test, limitMs) {
    const end = Date.now() + limitMs;
    while (!test()) {
        if (Date.now() > end) throw new Error("gave up waiting");
        await pause(20);
    }
}

async function sdkSession() {
    const transport = new StdioClientTransport({
        command: server.command,
        args: server.args,
        env: server.env,
        stderr: "pipe",
    });
    transport.stderr.on("data", (chunk) => (report.stderr += chunk.toString()));
    const client = new Client({ name: "vislanto-tests", version: "1.0.0" });
    client.onerror = (error) => report.errors.push(String(error?.message ?? error));
    client.setNotificationHandler(ToolListChangedNotificationSchema, () => {
        report.listChanged += 1;
    });
    await client.connect(transport);
    report.initialize = {
        serverVersion: client.getServerVersion(),
        capabilities: client.getServerCapabilities(),
        instructions: client.getInstructions(),
        protocolVersion: transport.protocolVersion ?? null,
    };
    for (const step of plan.steps ?? []) {
        let lastSeen = null;
        try {
            let result;
            if (step.do === "list") result = await client.listTools();
            else if (step.do === "ping") result = await client.ping();
            else if (step.do === "idle") {
                await pause(step.ms ?? 0);
                result = { idled: step.ms ?? 0 };
            } else if (step.do === "waitListChanged") {
                const seen = report.listChanged;
                await until(() => report.listChanged > seen, 60000);
                result = { listChanged: report.listChanged };
            } else if (step.do === "call") {
                const abort = new AbortController();
                const args = { ...(step.args ?? {}) };
                for (const [arg, from] of Object.entries(step.argsFromStep ?? {})) {
                    const text = report.steps[from.step]?.ok?.content?.find((item) => item.type === "text")?.text;
                    args[arg] = JSON.parse(text ?? "{}")[from.key] + (from.plus ?? 0);
                }
                let finished = false;
                let seenFrame = null;
                let frameGoal = null;
                if (step.abortWhenFrame) {
                    const from = step.abortWhenFrame;
                    const text = report.steps[from.step]?.ok?.content?.find((item) => item.type === "text")?.text;
                    frameGoal = JSON.parse(text ?? "{}")[from.key] + (from.plus ?? 0);
                }
                if (step.abortWhenRunning || frameGoal !== null) {
                    (async () => {
                        let seen = 0;
                        while (!abort.signal.aborted && !finished) {
                            const status = await client.callTool({ name: "get_status", arguments: {} });
                            const said = JSON.parse(status.content?.find((item) => item.type === "text")?.text ?? "{}");
                            if (typeof said.frameCount === "number") seenFrame = lastSeen = said.frameCount;
                            const running = said.running && said.paused === false;
                            if (
                                (step.abortWhenRunning && running && ++seen >= step.abortWhenRunning) ||
                                (frameGoal !== null && seenFrame !== null && seenFrame >= frameGoal)
                            ) {
                                abort.abort("the test cancels the call");
                                return;
                            }
                            await pause(20);
                        }
                    })().catch(() => {});
                }
                if (step.abortWhenFile)
                    until(() => existsSync(step.abortWhenFile), 120000).then(
                        () => abort.abort("the test cancels the call"),
                        () => {},
                    );
                try {
                    result = await client.callTool({ name: step.name, arguments: args }, undefined, {
                        timeout: 120000,
                        signal: abort.signal,
                    });
                } finally {
                    finished = true;
                }
                if (step.images) {
                    let n = 0;
                    for (const item of result.content ?? []) {
                        if (item.type !== "image") continue;
                        const file = `${step.images}_${n++}.png`;
                        writeFileSync(file, Buffer.from(item.data, "base64"));
                        item.data = file;
                    }
                }
            } else throw new Error(`unknown step ${step.do}`);
            report.steps.push({ ok: result });
        } catch (error) {
            report.steps.push({ thrown: String(error?.message ?? error), code: error?.code ?? null, seenFrame: lastSeen });
        }
    }
    await client.close();
}

function rawSession(lines) {
    return new Promise((resolve, reject) => {
        const child = spawn(server.command, server.args, {
            env: { ...process.env, ...server.env },
            stdio: ["pipe", "pipe", "pipe"],
        });
        let out = "";
        child.stdout.on("data", (chunk) => (out += chunk.toString()));
        child.stderr.on("data", (chunk) => (report.stderr += chunk.toString()));
        child.on("error", reject);
        child.on("close", (code) => {
            report.rawExit = code;
            for (const line of out.split("\n")) if (line.trim()) report.raw.push(JSON.parse(line));
            resolve();
        });
        // Every line is written, then input ends: the bridge answers what it was asked and ends.
        child.stdin.end(lines.map((line) => line + "\n").join(""));
    });
}

try {
    await sdkSession();
    if (plan.raw?.length) await rawSession(plan.raw);
} catch (error) {
    report.fatal = String(error?.stack ?? error);
}
process.stdout.write(JSON.stringify(report) + "\n");
