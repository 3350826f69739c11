import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

/**
 * The real service for end-to-end tests: the built binary serving the built app and the
 * repository's catalogue, with a database of its own in a temporary folder.
 */
export const repoRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const serviceBinary = join(repoRoot, 'build', 'service', 'orlune-service');
export const serviceBuilt = existsSync(serviceBinary);
export const needsService = `needs the built service at ${serviceBinary} (make build); skipped until it exists`;

export interface RunningService {
  /** "http://127.0.0.1:PORT/" */
  base: string;
  port: number;
  /** The service's own temporary folder (its database is `orlune.db` in it). */
  dir: string;
  /** Everything the service printed so far. */
  output: () => string;
  /** Ends the service (SIGTERM) and removes its folder. */
  stop: () => Promise<void>;
}

export interface ServiceOptions {
  /** Extra flags, e.g. `['--releases', file]`. */
  args?: (dir: string) => string[];
  /** Extra environment variables. */
  env?: Record<string, string>;
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address() as { port: number };
      probe.close(() => resolve(port));
    });
  });
}

/** Starts the service on a free port and resolves once it says it listens. */
export async function startService(opts: ServiceOptions = {}): Promise<RunningService> {
  const dir = mkdtempSync(join(tmpdir(), 'orlune-e2e-service-'));
  const port = await freePort();
  const child: ChildProcess = spawn(
    serviceBinary,
    [
      '--bind',
      '127.0.0.1',
      '--port',
      String(port),
      '--web-root',
      'web/dist',
      '--catalogue',
      'service/catalogue',
      '--database',
      'sqlite:' + join(dir, 'orlune.db'),
      ...(opts.args?.(dir) ?? []),
    ],
    { cwd: repoRoot, stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...opts.env } },
  );
  let output = '';
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  await new Promise<void>((resolve, reject) => {
    const onData = (chunk: Buffer) => {
      output += chunk.toString();
      if (output.includes('listening on')) resolve();
    };
    child.stdout!.on('data', onData);
    child.stderr!.on('data', onData);
    child.once('exit', (code) => reject(new Error(`the service stopped (${code}) before it listened:\n${output}`)));
    child.once('error', reject);
  }).catch((err: unknown) => {
    rmSync(dir, { recursive: true, force: true });
    throw err;
  });
  return {
    base: `http://127.0.0.1:${port}/`,
    port,
    dir,
    output: () => output,
    stop: async () => {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await exited;
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
