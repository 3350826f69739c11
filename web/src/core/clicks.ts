/**
 * The one way a tab wires its clicks: each tab has one dispatcher, installed once on its
 * panel, acting only while its tab is shown.
 *
 * Click targets are tried in the fixed order given when the dispatcher is made; the first
 * target whose selector matches the clicked element (or one of its ancestors inside the
 * panel) handles the click. A handler may return false to pass the click on to the next
 * target (for instance a modal's dimmed layer, which only counts when the click lands on the
 * layer itself). Targets whose name is not in the order are tried last, in the order they
 * were registered.
 *
 *   const clicks = createClickDispatcher(TABS.today, ['tick', 'reset'] as const);
 *   clicks.on('tick', 'input[data-task]', (box) => tick(box as HTMLInputElement));
 *   clicks.install(); // on #tab-today
 */
import { currentTab, type TabKey } from './shell';

export type ClickHandler = (el: HTMLElement, ev: MouseEvent) => void | false;

export interface ClickDispatcher<Name extends string> {
  /** Registers a click target: its name (its place in the order), a selector and what a click does. */
  on: (name: Name | (string & {}), selector: string, handle: ClickHandler) => void;
  /** Handles one click on the panel: the first matching target in order. */
  dispatch: (panel: HTMLElement, ev: MouseEvent) => void;
  /** Listens on the tab's panel ("tab-" + key, unless another is given); once. */
  install: (panel?: HTMLElement | null) => void;
}

interface Target {
  rank: number;
  seq: number;
  selector: string;
  handle: ClickHandler;
}

export function createClickDispatcher<const Name extends string>(
  tab: TabKey,
  order: readonly Name[],
): ClickDispatcher<Name> {
  const targets: Target[] = [];
  let registered = 0;
  let installed = false;
  const dispatcher: ClickDispatcher<Name> = {
    on(name, selector, handle) {
      const at = (order as readonly string[]).indexOf(name);
      targets.push({ rank: at < 0 ? order.length : at, seq: registered++, selector, handle });
      targets.sort((a, b) => a.rank - b.rank || a.seq - b.seq);
    },
    dispatch(panel, ev) {
      if (currentTab() !== tab) return;
      const origin = ev.target instanceof Element ? ev.target : null;
      if (!origin) return;
      for (const t of targets) {
        const el = origin.closest<HTMLElement>(t.selector);
        if (!el || !panel.contains(el)) continue;
        if (t.handle(el, ev) !== false) return;
      }
    },
    install(panel = document.getElementById('tab-' + tab)) {
      if (installed || !panel) return;
      installed = true;
      panel.addEventListener('click', (ev) => dispatcher.dispatch(panel, ev));
    },
  };
  return dispatcher;
}
