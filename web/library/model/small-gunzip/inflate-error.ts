/** Compressed data the small inflater does not read to the last bit: the general inflater decides on it. */
export class InflateError extends Error {}

export function giveUp(): never {
  throw new InflateError()
}
