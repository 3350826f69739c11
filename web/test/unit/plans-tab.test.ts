import { beforeEach, describe, expect, it } from 'vitest';
import { AppState } from '../../src/core/state';
import { takeWorkingCopy, workingCopy } from '../../src/core/workingCopy';
import { markFinished, planProgressFor, renderPlans, undoFinished } from '../../src/plans/tab';

const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? 'null');

describe('finishing plans keeps the settings working copy in step', () => {
  beforeEach(() => {
    AppState.readingPlans = [
      { id: 'b1', name: '西游记', mode: 'pages', total: 200, startDate: '2026-03-01', finishDate: '' },
      { id: 'b2', name: '三国', mode: 'pages', total: 100, startDate: '2026-03-01', finishDate: '' },
    ];
    AppState.reading = [
      { bookId: 'b1', date: '2026-03-04', amount: 150 },
      { bookId: 'b1', date: '2026-03-09', amount: 60 },
    ];
    AppState.plans = [{ id: 'p1', name: '跳绳', unit: '个', total: 2000, finishDate: '' }];
    AppState.planLogs = [];
  });

  it('the automatic finish reaches AppState, storage and the working copy', () => {
    takeWorkingCopy();
    renderPlans();
    for (const list of [AppState.readingPlans, workingCopy()!.readingPlans, stored('orlune_readingplans_v1')]) {
      expect(list[0]).toMatchObject({ total: -200, finishDate: '2026-03-09' });
      expect(list[1]).toMatchObject({ total: 100, finishDate: '' });
    }
  });

  it('marking finished and undoing change the copy too; undo of a plan its log still reaches finishes it again', () => {
    takeWorkingCopy();
    markFinished('general', 0);
    expect(workingCopy()!.plans[0]).toMatchObject({ total: 2000 });
    expect(workingCopy()!.plans[0]!.finishDate).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    expect(stored('orlune_plans_v1')[0].finishDate).toBe(workingCopy()!.plans[0]!.finishDate);
    undoFinished('general', 0);
    expect(workingCopy()!.plans[0]).toMatchObject({ total: 2000, finishDate: '' });
    expect(AppState.plans[0]).toMatchObject({ total: 2000, finishDate: '' });

    renderPlans();
    undoFinished('reading', 0);
    // Undone: total positive, no finish date — then the drawing finishes it automatically again.
    expect(AppState.readingPlans[0]).toMatchObject({ total: -200, finishDate: '2026-03-09' });
    expect(workingCopy()!.readingPlans[0]).toMatchObject({ total: -200, finishDate: '2026-03-09' });
  });

  it('the time machine can ask for the progress of one plan, which may finish it', () => {
    expect(planProgressFor('reading', 'b1')).toMatchObject({ done: true, days: 9 });
    expect(AppState.readingPlans[0]).toMatchObject({ total: -200 });
    expect(planProgressFor('reading', 'nope')).toBeNull();
  });
});
