// The HTTP API's OpenAPI document for the documentation test, through the OpenAPI parser and
// validator installed by scripts/install-deps.sh (NODE_PATH names its node_modules):
//
//   node apidocs.cjs validate OPENAPI          the document against the OpenAPI schema
//   node apidocs.cjs lint OPENAPI              the document through redocly's recommended rules:
//                                              a fault for each error (warnings are printed)
//   node apidocs.cjs described OPENAPI         every operation has tags the document defines, a
//                                              summary and a description; every path answers
//                                              OPTIONS
//   node apidocs.cjs routes OPENAPI            its operations but OPTIONS, one "METHOD PATH" a
//                                              line (a path marked x-same-with-trailing-slash
//                                              also with the slash; a path without arguments
//                                              that a templated path also matches, such as
//                                              images/list.json, as that template's route)
//   node apidocs.cjs examples OPENAPI          every example of a parameter, a request body and
//                                              an answer against its schema
//   node apidocs.cjs answers OPENAPI ANSWERS   each answer of the JSON array ANSWERS
//                                              ({"method", "path", "status", "body"}) against
//                                              the schema of its operation and status (with
//                                              "raw" on the query, the raw form that the "raw"
//                                              parameter names under x-answer)
//   node apidocs.cjs requests OPENAPI REQUESTS each request of the JSON array REQUESTS
//                                              ({"method", "path", "contentType", "body"}: the
//                                              body as text, null for none) against its
//                                              operation's query parameters, content types and
//                                              request schema, as a validating proxy checks it
//   node apidocs.cjs client OPENAPI PROGRAM    types generated from the document by
//                                              openapi-typescript, and the TypeScript PROGRAM
//                                              written against them and openapi-fetch, through
//                                              `tsc --strict --noEmit`: a fault for each error
//   node apidocs.cjs client-spoiled OPENAPI PROGRAM
//                                              the same with the raw form put back as a branch
//                                              of every envelope, which must give errors: the
//                                              check sees a document that spoils narrowing
//
// Exits 0 when all is well, else 1 with a line for each fault.
'use strict';

const SwaggerParser = require('@apidevtools/swagger-parser');
const Ajv2020 = require('ajv/dist/2020').default;
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const CHECKOUT = path.resolve(__dirname, '..', '..');
const METHODS = ['get', 'put', 'post', 'delete', 'options', 'head', 'patch', 'trace'];

function fail(lines) {
    for (const line of lines)
        console.log(line);
    process.exit(lines.length ? 1 : 0);
}

// The operation path whose template matches the request path (no query): the exact path
// first, else a template whose "{name}" stands for one segment.
function templateOf(paths, path) {
    if (paths[path])
        return path;
    for (const template of Object.keys(paths)) {
        const pattern = template.replace(/[.*+?^$()|[\]\\]/g, '\\$&').replace(/\{[^}]+\}/g, '[^/]+');
        if (new RegExp('^' + pattern + '$').test(path))
            return template;
    }
    return null;
}

async function answers(file, answersFile) {
    const api = await SwaggerParser.dereference(file);
    const ajv = newAjv();
    const faults = [];
    const list = JSON.parse(fs.readFileSync(answersFile, 'utf8'));
    for (const answer of list) {
        const name = `${answer.method} ${answer.path} ${answer.status}`;
        const template = templateOf(api.paths, answer.path.split('?')[0]);
        const operation = template && api.paths[template][answer.method.toLowerCase()];
        if (!operation) {
            faults.push(`${name}: no operation in the document`);
            continue;
        }
        const response = operation.responses[String(answer.status)] || operation.responses.default;
        if (!response) {
            faults.push(`${name}: the operation has no answer of this status`);
            continue;
        }
        const content = response.content && response.content['application/json'];
        if (!content || !content.schema) {
            if (answer.body !== null)
                faults.push(`${name}: a JSON answer where the document has none`);
            continue;
        }
        const raw = askedRaw(api.paths[template], operation, answer.path);
        const fault = schemaFaults(ajv, raw ? raw['x-answer'] : content.schema, answer.body);
        if (fault)
            faults.push(`${name}: ${fault}`);
    }
    return faults;
}

// The "raw" parameter of the operation when the request path's query asks for the raw form: the
// key in any letter case, a non-zero integer.
function askedRaw(item, operation, requestPath) {
    const parameter = [...(item.parameters || []), ...(operation.parameters || [])].find(
        (p) => p.in === 'query' && p.name === 'raw' && p['x-answer']);
    if (!parameter)
        return null;
    const query = new URLSearchParams(requestPath.split('?')[1] || '');
    for (const [key, value] of query) {
        if (key.toLowerCase() === 'raw' && /^\s*[+-]?[0-9]+\s*$/.test(value) && Number(value) !== 0)
            return parameter;
    }
    return null;
}

function newAjv() {
    return new Ajv2020({strict: false, allErrors: true});
}

function schemaFaults(ajv, schema, value) {
    const validate = ajv.compile(schema);
    return validate(value) ? null : ajv.errorsText(validate.errors, {separator: '; '});
}

// Each operation of the document with its path and method.
function* operations(api) {
    for (const [path, item] of Object.entries(api.paths)) {
        for (const method of METHODS) {
            if (item[method])
                yield {path, method, item, operation: item[method]};
        }
    }
}

function lint(file) {
    const cli = require.resolve('@redocly/cli/bin/cli.js');
    const env = Object.assign({}, process.env,
                              {REDOCLY_TELEMETRY: 'off', REDOCLY_SUPPRESS_UPDATE_NOTICE: 'true'});
    // From the checkout's root, where .redocly.lint-ignore.yaml lists what the routes require.
    const run = childProcess.spawnSync(process.execPath,
                                       [cli, 'lint', '--format=json', '--max-problems=10000',
                                        path.resolve(file)],
                                       {env, cwd: CHECKOUT, encoding: 'utf8',
                                        maxBuffer: 64 * 1024 * 1024});
    let report;
    try {
        report = JSON.parse(run.stdout);
    } catch (error) {
        return [`redocly gave no report (exit ${run.status}): ${run.stderr || run.stdout}`];
    }
    const faults = [];
    for (const problem of report.problems) {
        const where = problem.location && problem.location[0] ? problem.location[0].pointer : '';
        const line = `${problem.severity} ${problem.ruleId} ${where}: ${problem.message}`;
        if (problem.severity === 'error')
            faults.push(line);
        else
            console.error(line);
    }
    if (run.status !== 0 && faults.length === 0)
        faults.push(`redocly lint exited ${run.status}`);
    return faults;
}

async function described(file) {
    const api = await SwaggerParser.parse(file);
    const defined = new Set((api.tags || []).map((tag) => tag.name));
    const faults = [];
    for (const {path, method, item, operation} of operations(api)) {
        const name = `${method.toUpperCase()} ${path}`;
        if (!Array.isArray(operation.tags) || operation.tags.length === 0)
            faults.push(`${name}: no tags`);
        for (const tag of operation.tags || []) {
            if (!defined.has(tag))
                faults.push(`${name}: the tag ${tag} is not defined`);
        }
        if (!operation.summary || !operation.summary.trim())
            faults.push(`${name}: no summary`);
        if (!operation.description || !operation.description.trim())
            faults.push(`${name}: no description`);
    }
    for (const [path, item] of Object.entries(api.paths)) {
        if (!item.options)
            faults.push(`${path}: no OPTIONS`);
    }
    return faults;
}

async function examples(file) {
    const api = await SwaggerParser.dereference(file);
    const ajv = newAjv();
    const faults = [];
    let count = 0;
    const check = (where, schema, value) => {
        ++count;
        const fault = schemaFaults(ajv, schema, value);
        if (fault)
            faults.push(`${where}: ${fault}`);
    };
    const media = (where, content) => {
        for (const [type, entry] of Object.entries(content || {})) {
            if (!entry.schema)
                continue;
            if ('example' in entry)
                check(`${where} ${type}`, entry.schema, entry.example);
            for (const [name, example] of Object.entries(entry.examples || {}))
                check(`${where} ${type} ${name}`, entry.schema, example.value);
        }
    };
    for (const {path, method, item, operation} of operations(api)) {
        const name = `${method.toUpperCase()} ${path}`;
        for (const parameter of [...(item.parameters || []), ...(operation.parameters || [])]) {
            if ('example' in parameter)
                check(`${name} parameter ${parameter.name}`, parameter.schema, parameter.example);
        }
        if (operation.requestBody)
            media(`${name} request`, operation.requestBody.content);
        for (const [status, response] of Object.entries(operation.responses || {}))
            media(`${name} ${status}`, response.content);
    }
    if (count === 0)
        faults.push('the document has no example');
    return faults;
}

// The media type of a Content-Type value, without its parameters, in lower case.
function mediaType(value) {
    return String(value || '').split(';')[0].trim().toLowerCase();
}

async function requests(file, requestsFile) {
    const api = await SwaggerParser.dereference(file);
    const ajv = newAjv();
    const faults = [];
    for (const request of JSON.parse(fs.readFileSync(requestsFile, 'utf8'))) {
        const name = `${request.method} ${request.path}`;
        const [path, queryText] = request.path.split('?');
        const template = templateOf(api.paths, path);
        const item = template && api.paths[template];
        const operation = item && item[request.method.toLowerCase()];
        if (!operation) {
            faults.push(`${name}: no operation in the document`);
            continue;
        }
        // Query parameters by their exact name, as a proxy reads them.
        const query = new URLSearchParams(queryText || '');
        for (const parameter of [...(item.parameters || []), ...(operation.parameters || [])]) {
            if (parameter.in !== 'query')
                continue;
            if (!query.has(parameter.name)) {
                if (parameter.required)
                    faults.push(`${name}: no query parameter ${parameter.name}`);
                continue;
            }
            const fault = schemaFaults(ajv, parameter.schema, query.get(parameter.name));
            if (fault)
                faults.push(`${name}: query parameter ${parameter.name}: ${fault}`);
        }
        const body = operation.requestBody;
        if (request.body === null) {
            if (body && body.required)
                faults.push(`${name}: no body where the operation requires one`);
            continue;
        }
        const type = mediaType(request.contentType);
        const entry = body && body.content && body.content[type];
        if (!entry) {
            const declared = body ? Object.keys(body.content || {}).join(', ') : 'none';
            faults.push(`${name}: a body of type "${type}" where the document takes ${declared}`);
            continue;
        }
        let value = request.body;
        if (type === 'application/json') {
            try {
                value = JSON.parse(request.body);
            } catch (error) {
                faults.push(`${name}: the body is no JSON: ${error.message}`);
                continue;
            }
        }
        const fault = entry.schema ? schemaFaults(ajv, entry.schema, value) : null;
        if (fault)
            faults.push(`${name}: ${fault}`);
    }
    return faults;
}

// The document with the raw form as a third branch of every envelope, as it stood before the
// envelopes narrowed: a document the typed client's check must refuse.
function spoiled(api) {
    const raw = api.components.parameters.raw['x-answer'];
    for (const [name, schema] of Object.entries(api.components.schemas)) {
        if (name.endsWith('Answer') && Array.isArray(schema.oneOf))
            schema.oneOf.push({type: 'object', required: ['result', 'data'],
                               properties: {result: {const: 0}, data: raw.properties.data}});
    }
    return api;
}

// The program through `tsc --strict --noEmit` against the types openapi-typescript generates
// from the document, in a temporary folder whose node_modules are the API tools'.
async function client(file, program, spoil) {
    const {default: openapiTS, astToString} = require('openapi-typescript');
    const api = await SwaggerParser.parse(file);
    const ast = await openapiTS(spoil ? spoiled(api) : api);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolva-apiclient-'));
    try {
        fs.writeFileSync(path.join(dir, 'openapi.ts'), astToString(ast));
        fs.copyFileSync(program, path.join(dir, 'program.ts'));
        const modules = process.env.NODE_PATH.split(path.delimiter)[0];
        fs.symlinkSync(modules, path.join(dir, 'node_modules'), 'dir');
        fs.writeFileSync(path.join(dir, 'tsconfig.json'), JSON.stringify({
            compilerOptions: {
                strict: true,
                noEmit: true,
                target: 'es2022',
                module: 'esnext',
                moduleResolution: 'bundler',
                lib: ['es2022', 'dom'],
                types: [],
                skipLibCheck: true,
            },
            files: ['program.ts', 'openapi.ts'],
        }));
        const tsc = require.resolve('typescript/bin/tsc');
        const run = childProcess.spawnSync(process.execPath, [tsc, '-p', dir, '--pretty', 'false'],
                                           {cwd: dir, encoding: 'utf8', maxBuffer: 64 * 1024 * 1024});
        const errors = (run.stdout + run.stderr).split('\n').filter((line) => line.trim());
        if (spoil)
            return run.status !== 0 && errors.some((line) => / error TS/.test(line))
                       ? []
                       : ['tsc took the program against a document whose envelopes do not narrow'];
        if (run.status !== 0 && errors.length === 0)
            errors.push(`tsc exited ${run.status}`);
        return errors;
    } finally {
        fs.rmSync(dir, {recursive: true, force: true});
    }
}

async function main() {
    const [command, file, extra] = process.argv.slice(2);
    if (command === 'validate') {
        await SwaggerParser.validate(file);
        return [];
    }
    if (command === 'lint')
        return lint(file);
    if (command === 'described')
        return described(file);
    if (command === 'routes') {
        const api = await SwaggerParser.parse(file);
        const templated = {};
        for (const template of Object.keys(api.paths).filter((p) => p.includes('{')))
            templated[template] = api.paths[template];
        for (const {path, method, item} of operations(api)) {
            if (method === 'options')
                continue;
            const route = path.includes('{') ? path : templateOf(templated, path) || path;
            console.log(`${method.toUpperCase()} ${route}`);
            if (item['x-same-with-trailing-slash'])
                console.log(`${method.toUpperCase()} ${route}/`);
        }
        return [];
    }
    if (command === 'client')
        return client(file, extra, false);
    if (command === 'client-spoiled')
        return client(file, extra, true);
    if (command === 'examples')
        return examples(file);
    if (command === 'answers')
        return answers(file, extra);
    if (command === 'requests')
        return requests(file, extra);
    return [`unknown command ${command}`];
}

main().then(fail, (error) => fail([String(error && error.message ? error.message : error)]));
