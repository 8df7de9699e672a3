// The failure kinds of the client. The conversation core reads only `message`; the extra data is
// kept for diagnostics and for callers that want to tell the cases apart.

import { FIRST_SERVER_ERROR_STATUS } from "./limits";

/** Base of every failure the client raises itself; also raised alone for a body-less success. */
export class ClientError extends Error {
  override name = "ClientError";
}

/** Members of the service's error object that are exposed on their own. */
interface ErrorObjectMembers {
  code?: unknown;
  param?: unknown;
  type?: unknown;
}

/** What the service told us: status and headers (absent for an error inside the stream) and the
 * error object as received. */
export interface ServiceErrorDetails {
  status?: number;
  headers?: Headers;
  error?: unknown;
}

/** The service answered with a failure status, or an event of the stream carried an error. */
export class ServiceError extends ClientError {
  override name = "ServiceError";
  readonly status: number | undefined;
  readonly headers: Headers | undefined;
  readonly error: unknown;
  readonly code: unknown;
  readonly param: unknown;
  readonly type: unknown;

  constructor(message: string, details: ServiceErrorDetails) {
    super(message);
    this.status = details.status;
    this.headers = details.headers;
    this.error = details.error;
    const members = isObject(details.error)
      ? (details.error as ErrorObjectMembers)
      : {};
    this.code = members.code;
    this.param = members.param;
    this.type = members.type;
  }
}

/** Status 400. */
export class BadRequestError extends ServiceError {
  override name = "BadRequestError";
}
/** Status 401. */
export class AuthenticationError extends ServiceError {
  override name = "AuthenticationError";
}
/** Status 403. */
export class PermissionDeniedError extends ServiceError {
  override name = "PermissionDeniedError";
}
/** Status 404. */
export class NotFoundError extends ServiceError {
  override name = "NotFoundError";
}
/** Status 409. */
export class ConflictError extends ServiceError {
  override name = "ConflictError";
}
/** Status 422. */
export class UnprocessableEntityError extends ServiceError {
  override name = "UnprocessableEntityError";
}
/** Status 429. */
export class RateLimitError extends ServiceError {
  override name = "RateLimitError";
}
/** Status 500 and above. */
export class InternalServerError extends ServiceError {
  override name = "InternalServerError";
}

type ServiceErrorClass = new (
  message: string,
  details: ServiceErrorDetails,
) => ServiceError;

const STATUS_CLASSES: ReadonlyMap<number, ServiceErrorClass> = new Map<
  number,
  ServiceErrorClass
>([
  [400, BadRequestError],
  [401, AuthenticationError],
  [403, PermissionDeniedError],
  [404, NotFoundError],
  [409, ConflictError],
  [422, UnprocessableEntityError],
  [429, RateLimitError],
]);

/** Builds the `ServiceError` of the class its status belongs to (plain when there is no status). */
export function makeServiceError(
  message: string,
  details: ServiceErrorDetails,
): ServiceError {
  const status = details.status;
  if (status === undefined) return new ServiceError(message, details);
  const Class =
    STATUS_CLASSES.get(status) ??
    (status >= FIRST_SERVER_ERROR_STATUS ? InternalServerError : ServiceError);
  return new Class(message, details);
}

/** No response head could be obtained; the transport's own failure is kept as the cause. */
export class TransportError extends ClientError {
  override name = "TransportError";
  constructor(message: string, cause: unknown) {
    super(message, { cause });
  }
}

/** The last attempt was ended by its time-out. */
export class TransportTimeout extends TransportError {
  override name = "TransportTimeout";
}

function isObject(value: unknown): value is object {
  return typeof value === "object" && value !== null;
}
