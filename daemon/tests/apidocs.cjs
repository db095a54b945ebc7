// The HTTP API's OpenAPI document for the documentation test, through the OpenAPI parser and
// validator installed by scripts/install-deps.sh (NODE_PATH names its node_modules):
//
//   node apidocs.cjs validate OPENAPI          the document against the OpenAPI schema
//   node apidocs.cjs routes OPENAPI            its operations, one "METHOD PATH" a line
//   node apidocs.cjs answers OPENAPI ANSWERS   each answer of the JSON array ANSWERS
//                                              ({"method", "path", "status", "body"}) against
//                                              the schema of its operation and status
//
// Exits 0 when all is well, else 1 with a line for each fault.
'use strict';

const SwaggerParser = require('@apidevtools/swagger-parser');
const Ajv2020 = require('ajv/dist/2020').default;
const fs = require('fs');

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
    const ajv = new Ajv2020({strict: false, allErrors: true});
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
        const validate = ajv.compile(content.schema);
        if (!validate(answer.body))
            faults.push(`${name}: ${ajv.errorsText(validate.errors, {separator: '; '})}`);
    }
    return faults;
}

async function main() {
    const [command, file, extra] = process.argv.slice(2);
    if (command === 'validate') {
        await SwaggerParser.validate(file);
        return [];
    }
    if (command === 'routes') {
        const api = await SwaggerParser.parse(file);
        for (const [path, item] of Object.entries(api.paths)) {
            for (const method of METHODS) {
                if (item[method])
                    console.log(`${method.toUpperCase()} ${path}`);
            }
        }
        return [];
    }
    if (command === 'answers')
        return answers(file, extra);
    return [`unknown command ${command}`];
}

main().then(fail, (error) => fail([String(error && error.message ? error.message : error)]));
