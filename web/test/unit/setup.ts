import 'fake-indexeddb/auto';
import { beforeEach } from 'vitest';

// Every test starts from empty storage.
beforeEach(() => {
  localStorage.clear();
});
