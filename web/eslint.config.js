// ESLint for the web app: the recommended JavaScript and typescript-eslint rules, including the
// type-aware ones that catch promises nobody awaits or handles and `any` leaking into the app.
// Formatting is Prettier's job (`npm run format`).
import { globals, js, tseslint } from 'orlune-lint';

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/', 'lint/', 'public/', 'test-results/', 'playwright-report/'] },
  js.configs.recommended,
  ...tseslint.configs.recommendedTypeChecked,
  {
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    rules: {
      // Indexed reads carry a `!` where the code knows the key exists; the compiler settings do
      // not demand it, but it documents the assumption, so it stays.
      '@typescript-eslint/no-unnecessary-type-assertion': 'off',
      // Repairs of stored data turn arbitrary values into text on purpose (`String(v ?? '')`).
      '@typescript-eslint/no-base-to-string': 'off',
    },
  },
  {
    // Tests read JSON and page results as they come and stub asynchronous platform calls;
    // fake hosts reject with texts, as the real hosts do.
    files: ['test/**/*.ts'],
    rules: {
      '@typescript-eslint/prefer-promise-reject-errors': 'off',
      '@typescript-eslint/no-unsafe-argument': 'off',
      '@typescript-eslint/no-unsafe-assignment': 'off',
      '@typescript-eslint/no-unsafe-call': 'off',
      '@typescript-eslint/no-unsafe-member-access': 'off',
      '@typescript-eslint/no-unsafe-return': 'off',
      '@typescript-eslint/require-await': 'off',
      '@typescript-eslint/restrict-template-expressions': ['error', { allowArray: true, allowNumber: true }],
    },
  },
  {
    files: ['**/*.js', '**/*.mjs'],
    ...tseslint.configs.disableTypeChecked,
    languageOptions: {
      ...tseslint.configs.disableTypeChecked.languageOptions,
      globals: { ...globals.node },
    },
  },
);
