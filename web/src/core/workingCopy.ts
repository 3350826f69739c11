import { deepCopy } from './defaults';
import { EDITABLE_PARTS } from './parts';
import { AppState, savePart } from './state';
import type { PartName, GeneralPlan, Profile, ReadingPlan, ScheduleRow, ShortTermGoal, Task, Alarm } from './types';

/** The settings editors' deep copy of the seven editable parts. */
export interface SettingsWorkingCopy {
  schedule: ScheduleRow[];
  tasks: Task[];
  alarms: Alarm[];
  shortTermMilestones: ShortTermGoal[];
  readingPlans: ReadingPlan[];
  plans: GeneralPlan[];
  profile: Profile;
}

export type WorkingCopyPart = keyof SettingsWorkingCopy;

let copy: SettingsWorkingCopy | null = null;

/** The working copy, or null while none was taken. */
export function workingCopy(): SettingsWorkingCopy | null {
  return copy;
}

/** Takes the working copy anew from AppState (first use, and after every bulk replacement). */
export function takeWorkingCopy(): SettingsWorkingCopy {
  const next: Partial<Record<PartName, unknown>> = {};
  for (const part of EDITABLE_PARTS) next[part] = deepCopy(AppState[part] ?? {});
  return (copy = next as SettingsWorkingCopy);
}

/** The working copy, taken now if none exists. */
export function ensureWorkingCopy(): SettingsWorkingCopy {
  return copy ?? takeWorkingCopy();
}

/**
 * Changes one of the seven parts outside the settings editors: applies `change` to AppState's
 * list and, when a working copy exists, to the copy's list as well, then saves the part. This
 * keeps the next settings commit from bringing back the old value.
 */
export function changeEditablePart<P extends Exclude<WorkingCopyPart, 'profile'>>(
  part: P,
  change: (list: SettingsWorkingCopy[P]) => void,
): void {
  change(AppState[part] as SettingsWorkingCopy[P]);
  if (copy) change(copy[part]);
  savePart(part);
}

/** Profile and schedule as the header shows them: from the working copy when one exists. */
export function headerProfile(): Profile | null {
  return copy ? copy.profile : AppState.profile;
}

export function headerSchedule(): ScheduleRow[] {
  return copy ? copy.schedule : AppState.schedule;
}
