/**
 * The print card: a sheet of the schedule, the daily tasks and the short-term goals, headed
 * with the family's logo and title, built from the live state into the hidden print area. While
 * it prints, the page carries the class `printing-module` and the print styles show only the
 * sheet.
 */
import { html, render, type TemplateResult } from 'lit-html';
import { AppState } from '../core/state';
import type { AppStateShape } from '../core/types';
import { dayLabel, fieldText, isRow } from './rows';

export const PRINT_BLOCKS = ['schedule', 'tasks', 'goals'] as const;
export type PrintBlockKey = (typeof PRINT_BLOCKS)[number];

/** The tick box of each block, in the sheet's order. */
export const PRINT_TICKS: Record<PrintBlockKey, string> = {
  schedule: 'printSchedule',
  tasks: 'printTasks',
  goals: 'printMilestones',
};

export interface PrintBlock {
  key: PrintBlockKey;
  title: string;
  head: string[];
  rows: string[][];
}

export const DEFAULT_PRINT_LOGO = './assets/icons/icon-192.png';

type Row = Record<string, unknown>;
const rowsOf = (list: unknown): Row[] => (Array.isArray(list) ? list.map((r) => (isRow(r) ? r : {})) : []);

/**
 * The blocks of the sheet for the ticked keys, in the fixed order schedule, tasks, goals.
 * Titles carry the child's name, or 我 without one: "我 的作息表". A schedule item without
 * icon prints its content after a single space; one without day prints 每天.
 */
export function printBlocks(
  state: Pick<AppStateShape, 'schedule' | 'tasks' | 'shortTermMilestones' | 'profile'>,
  ticked: ReadonlySet<PrintBlockKey>,
): PrintBlock[] {
  const name = fieldText(isRow(state.profile) ? state.profile.name : '') || '我';
  return PRINT_BLOCKS.filter((key) => ticked.has(key)).map((key) => {
    const b = BLOCK_CONTENT[key];
    return { key, title: name + b.title, head: b.head, rows: rowsOf(b.list(state)).map(b.cells) };
  });
}

type SheetState = Pick<AppStateShape, 'schedule' | 'tasks' | 'shortTermMilestones'>;

const BLOCK_CONTENT: Record<
  PrintBlockKey,
  { title: string; head: string[]; list: (s: SheetState) => unknown; cells: (r: Row) => string[] }
> = {
  schedule: {
    title: ' 的作息表',
    head: ['重复', '时间', '内容', '分类'],
    list: (s) => s.schedule,
    cells: (r) => [
      dayLabel(r.day),
      fieldText(r.time),
      fieldText(r.emoji) + ' ' + fieldText(r.content),
      fieldText(r.type),
    ],
  },
  tasks: {
    title: ' 的每日任务',
    head: ['任务', '目标'],
    list: (s) => s.tasks,
    cells: (r) => [fieldText(r.name), fieldText(r.target)],
  },
  goals: {
    title: ' 的短期目标',
    head: ['截止日期', '目标'],
    list: (s) => s.shortTermMilestones,
    cells: (r) => [fieldText(r.date), fieldText(r.name)],
  },
};

/**
 * The sheet's logo and title: the family's own from the mine record when set, else the
 * application icon and "Orlune". Only a picture held in the record itself (a data URL of an
 * image) is used as logo, so a damaged record cannot make the sheet load an outside address.
 */
export function sheetBrand(mine: unknown): { logo: string; title: string } {
  const p = isRow(mine) && isRow(mine.profile) ? mine.profile : {};
  const logo = typeof p.logo === 'string' && /^data:image\//i.test(p.logo) ? p.logo : DEFAULT_PRINT_LOGO;
  const title = typeof p.title === 'string' && p.title.trim() !== '' ? p.title.trim() : 'Orlune';
  return { logo, title };
}

export function sheetTemplate(
  brand: { logo: string; title: string },
  blocks: PrintBlock[],
  footer: string,
): TemplateResult {
  return html`<div class="print-sheet">
    <div class="print-head">
      <img class="print-logo" src=${brand.logo} alt="" width="40" height="40" />
      <span class="print-brand">${brand.title}</span>
    </div>
    ${blocks.map(
      (b) =>
        html`<section class="print-block" data-block=${b.key}>
          <h2 class="print-title">${b.title}</h2>
          <table class="print-table">
            <thead>
              <tr>
                ${b.head.map((h) => html`<th>${h}</th>`)}
              </tr>
            </thead>
            <tbody>
              ${b.rows.map(
                (r) =>
                  html`<tr>
                    ${r.map((c) => html`<td>${c}</td>`)}
                  </tr>`,
              )}
            </tbody>
          </table>
        </section>`,
    )}
    <div class="print-foot">${footer}</div>
  </div>`;
}

/** The ticked blocks, read from the card's tick boxes. */
function tickedBlocks(): Set<PrintBlockKey> {
  return new Set(
    PRINT_BLOCKS.filter((k) => (document.getElementById(PRINT_TICKS[k]) as HTMLInputElement | null)?.checked),
  );
}

/**
 * "🖨️ 打印选中内容": builds the sheet into the print area, marks the page as printing and
 * opens the print dialog; the mark goes when printing has finished.
 */
export function printSelected(): void {
  const ticked = tickedBlocks();
  if (ticked.size === 0) {
    alert('请至少勾选一个要打印的模块');
    return;
  }
  const area = document.getElementById('printModuleArea');
  if (!area) return;
  const footer = (document.getElementById('footerText')?.textContent ?? '').trim();
  render(sheetTemplate(sheetBrand(AppState.mine), printBlocks(AppState, ticked), footer), area);
  document.body.classList.add('printing-module');
  window.addEventListener('afterprint', () => document.body.classList.remove('printing-module'), { once: true });
  window.print();
}
