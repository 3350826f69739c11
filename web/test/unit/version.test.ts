import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { BUILTIN_VERSION } from '../../src/bridge/host';
import { projectVersion } from '../../vite.config';

describe('one version', () => {
  it('the app and package.json carry the project version of the root CMakeLists.txt', () => {
    const version = projectVersion();
    expect(version).toMatch(/^\d+\.\d+\.\d+$/);
    expect(BUILTIN_VERSION).toBe(version);
    const pkg = JSON.parse(readFileSync(resolve(import.meta.dirname, '../../package.json'), 'utf8')) as {
      version: string;
    };
    expect(pkg.version).toBe(version);
  });

  it.each([
    ['project(orlune VERSION 2.10.3 LANGUAGES C CXX)', '2.10.3'],
    ['project(\n  orlune VERSION 1.0.0)', '1.0.0'],
  ])('reads %j', (text, version) => {
    expect(projectVersion(text)).toBe(version);
  });

  it('refuses a CMakeLists.txt without a project version', () => {
    expect(() => projectVersion('project(orlune LANGUAGES CXX)')).toThrow(/VERSION/);
  });
});
