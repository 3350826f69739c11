// The lint rule sets, resolved from this package so that typescript-eslint finds the
// TypeScript release it supports (see package.json) instead of the app's TypeScript 7.
export { default as js } from '@eslint/js';
export { default as tseslint } from 'typescript-eslint';
export { default as globals } from 'globals';
