// Types of the catalogue generator, for the data test that compares its output with the
// published files.
export declare const STAGES: string[];
export declare const FACETS: Record<string, string[]>;
export declare const ALLERGY_ORDER: string[];
export declare function buildCatalogue(): {
  recipes: Record<string, unknown>[];
  ingredients: Record<string, unknown>[];
  summary: string;
  errors: string[];
};
export declare function fileText(value: unknown): string;
