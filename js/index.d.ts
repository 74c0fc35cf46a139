// pointside from TypeScript: the types of index.js.

/** What "mertol.sol" is after the run. */
export type ResultState = 'untouched' | 'empty' | 'written';

/** The outcome of one run, with the fields of the C library's outcome. */
export interface Outcome {
  /** The exit status the run ends with: 0, or 1 after a report. */
  readonly status: 0 | 1;
  /** The failing point the report prints (eight hexadecimal digits there); 0 on success. */
  readonly address: number;
  /** What "mertol.sol" is afterwards. */
  readonly resultState: ResultState;
  /** The bytes "mertol.sol" holds afterwards; empty unless resultState is "written". */
  readonly result: Uint8Array;
  /** The exact bytes the run writes to standard error, module name "pointside"; empty on success. */
  readonly report: Uint8Array;
  /** The error's class as in the report ("EInOutError", "EOverflow", "EInvalidOp"); "" on success. */
  readonly errorClass: string;
  /** The report's message without its period ("File not found"); "" on success. */
  readonly message: string;
}

/** What the audit of a case found. */
export type Verdict = 'same' | 'digits' | 'side' | 'failed' | 'beyond';

/** The audit of one case: the run's texts beside the exact ones. */
export interface Audit {
  /**
   * "same": both texts are the exact texts; "digits": every point on its
   * exact side, but a text differs; "side": a point on another side than its
   * exact one (the old side is the sign of the value the run computed, a zero
   * of either sign being on the line); "failed": the run fails; "beyond": a
   * number's decimal exponent lies beyond +-20000, where the audit does not compute.
   */
  readonly verdict: Verdict;
  /** The texts the run writes for the two points, "-" when it fails. */
  readonly side1: string;
  readonly side2: string;
  /**
   * The exact side values of the numbers as written, in the run's form for a
   * value of that size but rounded to nearest, ties to even; "-" when not
   * every number was read, "?" for "beyond".
   */
  readonly exact1: string;
  readonly exact2: string;
}

/** One instance of the module. */
export interface Pointside {
  /** The library's version, such as "1.5.0". */
  readonly version: string;
  /**
   * What a run gives in a directory where "polygon.sol" and "original.sol"
   * hold exactly these bytes (null: the file does not exist) and
   * "mertol.sol" can be created.  Touches no file.
   * @throws TypeError when an input is neither a Uint8Array nor null (a
   *   string must be encoded first: the bytes are the input).
   */
  compute(polygon: Uint8Array | null, original: Uint8Array | null): Outcome;
  /**
   * The audit of the run on these inputs (taken as compute takes them).
   * @throws TypeError as compute does.
   */
  audit(polygon: Uint8Array | null, original: Uint8Array | null): Audit;
  /**
   * The picture of the case on these inputs (taken as compute takes them):
   * a self-contained SVG document, as `pointside --svg` writes it.
   * @throws TypeError as compute does.
   */
  svg(polygon: Uint8Array | null, original: Uint8Array | null): string;
}

export interface LoadOptions {
  /** The module's bytes, instead of the package's own pointside.wasm. */
  wasm?: Uint8Array | ArrayBuffer;
}

/** Loads an instance of the module. */
export function load(options?: LoadOptions): Promise<Pointside>;
