import { afterEach, describe, expect, it } from 'vitest';
import { openModal, type ModalHandle } from '../../src/core/modal';

// First in the file: a closed dialog steps the history back, and the step's event is the page's.
describe('a dialog and the history', () => {
  it('takes one entry unless told not to (the first-run guide takes none)', () => {
    document.body.innerHTML = '<div id="a"><button>一</button></div><div id="b"><button>二</button></div>';
    const before = history.length;
    const guide = openModal(document.getElementById('a')!, {
      onClose: () => undefined,
      dismissible: false,
      history: false,
    });
    expect(history.length).toBe(before);
    const box = openModal(document.getElementById('b')!, { onClose: () => undefined });
    expect(history.length).toBe(before + 1);
    box.close();
    guide.close();
  });
});

describe('a dialog that holds the focus', () => {
  let handle: ModalHandle | null = null;
  afterEach(() => {
    handle?.close();
    handle = null;
    document.body.innerHTML = '';
  });

  const page = (): { outside: HTMLButtonElement; box: HTMLElement } => {
    document.body.innerHTML =
      '<button id="outside">页面</button><div id="box"><button id="inside">关闭</button><iframe title="授权"></iframe></div>';
    return {
      outside: document.getElementById('outside') as HTMLButtonElement,
      box: document.getElementById('box')!,
    };
  };

  it.each([
    [true, 'is brought back into the dialog'],
    [false, 'stays where it went'],
  ])('holdFocus %s: focus that lands outside %s', (holdFocus) => {
    const { outside, box } = page();
    handle = openModal(box, { onClose: () => undefined, holdFocus });
    outside.focus();
    expect(box.contains(document.activeElement)).toBe(holdFocus);
  });

  it('lets a toast take the focus, and holds nothing once closed', () => {
    const { outside, box } = page();
    const toast = document.createElement('div');
    toast.className = 'toast';
    toast.innerHTML = '<button>撤销</button>';
    document.body.appendChild(toast);
    handle = openModal(box, { onClose: () => undefined, holdFocus: true });
    toast.querySelector('button')!.focus();
    expect(toast.contains(document.activeElement)).toBe(true);
    handle.close();
    outside.focus();
    expect(document.activeElement).toBe(outside);
  });
});
