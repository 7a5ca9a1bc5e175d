// Which long strings had parts taken of them: the engine copies a string made
// of others whole the first time a part of it is taken.

/** The strings of at least `length` characters that `String.prototype.slice` took parts of during `run`. */
export function slicedLongStrings(length: number, run: () => void): string[] {
  const original = String.prototype.slice;
  const sliced: string[] = [];
  String.prototype.slice = function (this: string, ...range: [number?, number?]) {
    if (this.length >= length) sliced.push(this);
    return original.apply(this, range);
  };
  try {
    run();
  } finally {
    String.prototype.slice = original;
  }
  return sliced;
}
