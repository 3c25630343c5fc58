// IPC round trip in the real web view: sequential invokes from the page through window.__INKWOLD_IPC__ to
// the host and back, timed in the page. Needs the test build (bash scripts/build-host test) and a display:
//
//   xvfb-run -a node host/bench/ipc_roundtrip.mjs [calls]
//
// Prints the mean time per call for close_splashscreen, for a one-row wold_db_query and for a
// name the host rejects (the bridge alone).
import { mkdir } from 'node:fs/promises';
import path from 'node:path';

import { DesktopApp } from '../tests/desktop/harness.mjs';

const calls = Number(process.argv[2] ?? 10_000);

const app = await DesktopApp.launch({ executable: 'inkwold' });
try {
  await app.waitForPage('/index.html');
  const wolds = path.join(app.home.appDataDir, 'wolds');
  await mkdir(wolds, { recursive: true });
  const file = path.join(wolds, 'bench.wold');
  await app.invoke('wold_db_open', { path: file });
  await app.invoke('wold_db_execute', { path: file, sql: 'CREATE TABLE t(id INTEGER, title TEXT)', params: [] });
  await app.invoke('wold_db_execute', { path: file, sql: "INSERT INTO t VALUES (1, 'Chapter one')", params: [] });

  const cases = [
    ['close_splashscreen', {}],
    ['wold_db_query', { path: file, sql: 'SELECT id, title FROM t WHERE id = ?', params: [1] }],
    ['no_such_command (rejected)', null],
  ];
  // The page's clock is coarse (a millisecond), so each round is timed as a whole: mean per call.
  const rounds = 3;
  console.log(`IPC round trip: ${rounds} rounds of ${calls} sequential calls, mean µs per call`);
  console.log('command'.padEnd(30), ...Array.from({ length: rounds }, (_, i) => `round ${i + 1}`.padStart(9)));
  for (const [label, args] of cases) {
    const command = args === null ? 'no_such_command' : label;
    const means = await app.evaluate(
      async (command, args, calls, rounds) => {
        const ipc = window.__INKWOLD_IPC__;
        for (let i = 0; i < 500; i++) await ipc.invoke(command, args ?? {}).catch(() => {}); // warm-up
        const means = [];
        for (let round = 0; round < rounds; round++) {
          const start = performance.now();
          for (let i = 0; i < calls; i++) await ipc.invoke(command, args ?? {}).catch(() => {});
          means.push(((performance.now() - start) * 1000) / calls);
        }
        return means;
      },
      command,
      args,
      calls,
      rounds,
    );
    console.log(label.padEnd(30), ...means.map((us) => us.toFixed(0).padStart(9)));
  }
} finally {
  await app.close();
}
